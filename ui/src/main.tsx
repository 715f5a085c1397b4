// Entry point: mounts the shell into the empty body.
import { render } from 'preact';

import { Shell } from './app/shell/shell';
import { App } from './app/shell/view';
import { PageModel } from './app/page_model';

render(<App shell={new Shell(new PageModel())} />, document.body);
