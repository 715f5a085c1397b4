// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point: mounts the shell into the empty body.
import { render } from 'preact';

import { PageModel } from './app/page_model';
import { Shell } from './app/shell/shell';
import { App } from './app/shell/view';

render(<App shell={new Shell(new PageModel())} />, document.body);
