// SPDX-License-Identifier: GPL-3.0-or-later
// tavrik's KWin script (Plasma 5.27): tells tavrik which application has the focus, over its
// session-bus interface, each time another application's window is activated. The id is
// the window's resource class (the Wayland app_id, the X11 WM_CLASS class), the name its
// caption; an empty id when no window has the focus. Nothing is sent while the focus stays
// with one application, and nothing starts tavrik: when it does not run, the call fails.
let told = null;

function tell(window) {
  const id = window ? String(window.resourceClass) : '';
  if (id === told) return;
  told = id;
  callDBus(
    'io.github.tavrik.Tavrik',
    '/io/github/tavrik/Tavrik',
    'io.github.tavrik.Tavrik1',
    'ActivateApplication',
    id,
    window ? String(window.caption) : '',
  );
}

// KWin deactivates the window it leaves before it activates the next one: "no window" is
// told only if it is still so once the loop has run the events already queued.
const settle = new QTimer();
settle.singleShot = true;
settle.interval = 0;
settle.timeout.connect(() => tell(workspace.activeClient));

workspace.clientActivated.connect((window) => {
  if (window) {
    settle.stop();
    tell(window);
  } else {
    settle.start();
  }
});
tell(workspace.activeClient);
