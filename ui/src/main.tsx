// Entry point: mounts the shell into the empty body.
import { render } from 'preact';

import { App, Shell } from './app/root';
import { PageModel } from './app/helpers/runtime';

render(<App shell={new Shell(new PageModel())} />, document.body);
