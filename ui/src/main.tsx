// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point: starts the scan, then mounts the shell into the empty body.
import { effect } from '@preact/signals';
import { render } from 'preact';

import { PageModel } from './app/page_model';
import { trimPageFontStacks, warmFonts } from './app/shell/fonts';
import { Shell } from './app/shell/shell';
import { App } from './app/shell/view';

// Before anything is laid out (see shell/fonts.ts).
trimPageFontStacks();

const shell = new Shell(new PageModel());
void shell.startUp().then(() => render(<App shell={shell} />, document.body));

// Once the start-up scan has found a mouse, the page waits about a tenth of a second for its
// state: the fonts its section will need are looked up meanwhile, once the shell is painted.
const stopWatching = effect(() => {
  if (shell.selectedPath.value === '') return;
  queueMicrotask(() => stopWatching());
  requestAnimationFrame(() => setTimeout(() => warmFonts(), 0));
});
