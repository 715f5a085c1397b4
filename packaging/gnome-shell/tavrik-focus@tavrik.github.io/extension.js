// SPDX-License-Identifier: GPL-3.0-or-later
// tavrik's GNOME Shell extension (GNOME Shell 43): tells tavrik which application has the
// focus, over its session-bus interface, each time the focus goes to another application's
// window. The id is the window's WM_CLASS (the app_id of a Wayland window), the name its
// title; an empty id when no window has the focus. Nothing is sent while the focus stays
// with one application, and the calls never start tavrik (when it does not run, they fail).
/* exported init */
const { Gio, GLib } = imports.gi;

class FocusTeller {
  enable() {
    this._told = null;
    this._handler = global.display.connect('notify::focus-window', () => this._tell());
    this._tell();
  }

  disable() {
    global.display.disconnect(this._handler);
    this._handler = 0;
  }

  _tell() {
    const window = global.display.focus_window;
    const id = (window && window.get_wm_class()) || '';
    if (id === this._told) return;
    this._told = id;
    Gio.DBus.session.call(
      'io.github.tavrik.Tavrik',
      '/io/github/tavrik/Tavrik',
      'io.github.tavrik.Tavrik1',
      'ActivateApplication',
      new GLib.Variant('(ss)', [id, (window && window.get_title()) || '']),
      null,
      Gio.DBusCallFlags.NO_AUTO_START,
      -1,
      null,
      (connection, result) => {
        try {
          connection.call_finish(result);
        } catch {
          // tavrik does not run, or is too old to follow the focus: nothing to do.
        }
      },
    );
  }
}

function init() {
  return new FocusTeller();
}
