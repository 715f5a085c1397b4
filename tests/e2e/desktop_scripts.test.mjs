// SPDX-License-Identifier: GPL-3.0-or-later
// The KWin script and the GNOME Shell extension that tell tavrik which application has the
// focus, each in the real compositor from Debian: kwin_wayland --virtual and gnome-shell
// --headless, as an unprivileged user, on a session bus of the test's own, each with the
// package installed where a user's own copy goes and enabled as a user enables it. The
// calls they make to io.github.tavrik.Tavrik1.ActivateApplication are read off the bus with
// dbus-monitor (nothing owns tavrik's name here: the method is the app's, and these tests
// check what the scripts send). Two foot windows of different app_ids take the focus in
// turn. Needs root; a compositor that is not installed is skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startUserSession, waitFor } from './harness.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
if (process.getuid() !== 0 || !['setpriv', 'dbus-daemon', 'dbus-monitor', 'foot'].every(has)) {
  console.log('skipped: needs root, setpriv, dbus-daemon, dbus-monitor and foot');
  process.exit(77);
}

// A session of the user's without a compositor (the test starts KWin or GNOME Shell): a
// runtime directory, a home with its config and data folders, a session bus.
async function userSession() {
  const session = await startUserSession({ sway: false });
  mkdirSync(session.env.XDG_DATA_HOME, { recursive: true });
  session.chown();
  return session;
}

// Another bus of the user's: its address.
async function startBus(session) {
  const bus = session.start('dbus-daemon', ['--session', '--nofork', '--print-address=1']);
  await waitFor('a bus', () => bus.exited || bus.output.includes('unix:'), 10000);
  assert.equal(bus.exited, false, bus.output);
  return bus.output.split('\n').find((line) => line.startsWith('unix:'));
}

// The ActivateApplication calls seen on the bus so far: "id|name" each.
function activations(monitor) {
  const calls = [];
  for (const block of monitor.output.split(/\n(?=method call|method return|signal|error)/)) {
    if (!block.startsWith('method call') || !block.includes('member=ActivateApplication')) continue;
    assert.match(block, /destination=io\.github\.tavrik\.Tavrik /);
    assert.match(block, /interface=io\.github\.tavrik\.Tavrik1/);
    assert.match(block, /path=\/io\/github\/tavrik\/Tavrik;/);
    calls.push([...block.matchAll(/^\s+string "(.*)"$/gm)].map((m) => m[1]).join('|'));
  }
  return calls;
}

// `idsOnly`: compares the ids, not the names (a GTK window's title may come after it
// was activated).
async function expectActivations(session, monitor, expected, what, idsOnly = false) {
  const seen = () => activations(monitor).map((call) => (idsOnly ? call.split('|')[0] : call));
  try {
    await waitFor(what, () => seen().length >= expected.length, 10000);
  } finally {
    assert.deepEqual(seen(), expected, `${what}\n${session.log()}`);
  }
}

function startMonitor(session) {
  return session.start('dbus-monitor', [
    '--session',
    "type='method_call',interface='io.github.tavrik.Tavrik1',member='ActivateApplication'",
  ]);
}

// Neither KWin nor GNOME Shell offers wlroots' toplevel list: there the wlroots focus source
// (in tests/e2e/focus_watch, TAVRIK_FOCUS_WATCH) says there is no such desktop.
function expectNoWlrootsSource(session, display) {
  const watch = process.env.TAVRIK_FOCUS_WATCH;
  if (!watch) return;
  const out = session.run(watch, [], { WAYLAND_DISPLAY: display, WAYLAND_DEBUG: 'client' });
  assert.equal(out.status, 3, `${out.stdout}${out.stderr}`);
  assert.equal(out.stdout, 'no source\n');
  // It did connect and read the compositor's globals (libwayland's trace of them).
  assert.match(out.stderr, /wl_registry@\d+\.global\(\d+, "wl_compositor"/);
  assert.doesNotMatch(out.stderr, /zwlr_foreign_toplevel_manager_v1/);
}

// Two windows of different app_ids. Under KWin, GTK's demos: foot 1.13 ends with SIGFPE on
// KWin's virtual output, which gives no physical size (foot divides by it).
const foot = {
  one: ['foot', ['--app-id=tavrik.test.one', '--title=One', 'sleep', '600']],
  two: ['foot', ['--app-id=tavrik.test.two', '--title=Two', 'sleep', '600']],
  ids: ['tavrik.test.one|One', 'tavrik.test.two|Two'],
};
const gtk = {
  one: ['gtk3-widget-factory', []],
  two: ['gtk3-demo', []],
  ids: ['gtk3-widget-factory', 'gtk3-demo'],
  env: { GDK_BACKEND: 'wayland', NO_AT_BRIDGE: '1' },
};

describe(
  'the KWin script',
  {
    skip:
      !['kwin_wayland', 'gtk3-demo', 'gtk3-widget-factory'].every(has) &&
      "kwin_wayland or GTK 3's demos (gtk-3-examples) are not installed",
  },
  () => {
    let session;
    let kwin;
    before(async () => {
      session = await userSession();
      // Installed as a user's own script and enabled in kwinrc, as System Settings does.
      const scripts = join(session.env.XDG_DATA_HOME, 'kwin', 'scripts');
      mkdirSync(scripts, { recursive: true });
      cpSync(join(root, 'packaging', 'kwin', 'tavrik-focus'), join(scripts, 'tavrik-focus'), {
        recursive: true,
      });
      writeFileSync(
        join(session.env.XDG_CONFIG_HOME, 'kwinrc'),
        '[Plugins]\ntavrik-focusEnabled=true\n',
      );
      // kwin_wayland carries a file capability (cap_sys_resource) that a process without it
      // in its bounding set (as in a container) cannot execute; a copy carries none.
      copyFileSync('/usr/bin/kwin_wayland', join(session.runtimeDir, 'kwin_wayland'));
      session.chown();
    });
    after(async () => {
      await session?.stop();
    });

    it('tells tavrik each application activated, once per change', async () => {
      const monitor = startMonitor(session);
      kwin = session.start(join(session.runtimeDir, 'kwin_wayland'), [
        '--virtual',
        '--no-lockscreen',
        '--no-global-shortcuts',
        '--socket',
        'wayland-kwin',
      ]);
      await waitFor(
        'kwin',
        () => {
          if (kwin.exited) throw new Error(`kwin_wayland exited:\n${kwin.output}`);
          return readdirSync(session.runtimeDir).includes('wayland-kwin');
        },
        30000,
      );
      expectNoWlrootsSource(session, 'wayland-kwin');
      const wayland = { WAYLAND_DISPLAY: 'wayland-kwin', ...gtk.env };
      const [one, two] = gtk.ids;
      // At start, no window: the script says so once.
      await expectActivations(session, monitor, [''], 'the script started', true);

      session.start(...gtk.one, wayland);
      await expectActivations(session, monitor, ['', one], 'the first window', true);
      const second = session.start(...gtk.two, wayland);
      await expectActivations(session, monitor, ['', one, two], 'the second', true);

      // The first window activated by a script of the test's, through KWin's scripting
      // interface.
      const activate = join(session.runtimeDir, 'activate.js');
      writeFileSync(
        activate,
        "for (const w of workspace.clientList()) if (String(w.resourceClass) === 'gtk3-widget-factory') workspace.activeClient = w;\n",
      );
      session.chown();
      const kwinCall = (path, method, ...args) => {
        const out = session.run('gdbus', [
          'call',
          '--session',
          '-d',
          'org.kde.KWin',
          '-o',
          path,
          '-m',
          method,
          ...args,
        ]);
        assert.equal(out.status, 0, out.stderr);
        return out.stdout;
      };
      const id = /\((-?\d+),\)/.exec(
        kwinCall('/Scripting', 'org.kde.kwin.Scripting.loadScript', activate, 'activate'),
      )[1];
      kwinCall(`/${id}`, 'org.kde.kwin.Script.run');
      const expected = ['', one, two, one];
      await expectActivations(session, monitor, expected, 'the first window activated again', true);

      // The second one closed while the first has the focus: no change.
      await second.stop();
      await new Promise((r) => setTimeout(r, 1000));
      assert.deepEqual(
        activations(monitor).map((call) => call.split('|')[0]),
        expected,
      );
    });
  },
);

describe(
  'the GNOME Shell extension',
  { skip: !has('gnome-shell') && 'gnome-shell is not installed' },
  () => {
    let session;
    const uuid = 'tavrik-focus@tavrik.github.io';
    const helperUuid = 'leave-overview@tests.tavrik.github.io';
    before(async () => {
      session = await userSession();
      const extensions = join(session.env.XDG_DATA_HOME, 'gnome-shell', 'extensions');
      mkdirSync(extensions, { recursive: true });
      cpSync(join(root, 'packaging', 'gnome-shell', uuid), join(extensions, uuid), {
        recursive: true,
      });
      // The shell starts in the overview, where no window has the focus; a user leaves it
      // with a key, the test with an extension of its own that leaves it once enabled.
      const helper = join(extensions, helperUuid);
      mkdirSync(helper);
      writeFileSync(
        join(helper, 'metadata.json'),
        JSON.stringify({
          uuid: helperUuid,
          name: 'leave the overview',
          description: 'test',
          'shell-version': ['43'],
        }),
      );
      writeFileSync(
        join(helper, 'extension.js'),
        [
          'const Main = imports.ui.main;',
          'function leave() { Main.overview.hide(); }',
          'function init() {',
          '  return {',
          '    enable() {',
          "      if (Main.layoutManager._startingUp) Main.layoutManager.connect('startup-complete', leave);",
          '      else leave();',
          '    },',
          '    disable() {},',
          '  };',
          '}',
        ].join('\n'),
      );
      session.chown();
      // GNOME Shell reads logind and other services on the system bus when it starts: a bus of
      // the test's own stands in for it (no service answers there).
      session.env.DBUS_SYSTEM_BUS_ADDRESS = await startBus(session);
    });
    after(async () => {
      await session?.stop();
    });

    it('tells tavrik each application that takes the focus, once per change', async () => {
      const monitor = startMonitor(session);
      const shell = session.start('gnome-shell', [
        '--headless',
        '--wayland',
        '--no-x11',
        '--virtual-monitor',
        '1024x768',
        '--wayland-display',
        'wayland-gnome',
      ]);
      await waitFor(
        'gnome-shell',
        () => {
          if (shell.exited) throw new Error(`gnome-shell exited:\n${shell.output}`);
          return (
            session.run('gdbus', [
              'call',
              '--session',
              '-d',
              'org.gnome.Shell',
              '-o',
              '/org/gnome/Shell',
              '-m',
              'org.freedesktop.DBus.Properties.Get',
              'org.gnome.Shell',
              'ShellVersion',
            ]).status === 0
          );
        },
        30000,
      );
      // Enabled through the shell's own interface, which `gnome-extensions enable` calls.
      for (const extension of [helperUuid, uuid]) {
        const enable = session.run('gdbus', [
          'call',
          '--session',
          '-d',
          'org.gnome.Shell',
          '-o',
          '/org/gnome/Shell',
          '-m',
          'org.gnome.Shell.Extensions.EnableExtension',
          extension,
        ]);
        assert.equal(enable.status, 0, enable.stderr);
        assert.equal(enable.stdout.trim(), '(true,)', session.log());
      }
      await expectActivations(session, monitor, ['|'], 'the extension enabled');

      expectNoWlrootsSource(session, 'wayland-gnome');
      const wayland = { WAYLAND_DISPLAY: 'wayland-gnome' };
      const [one, two] = foot.ids;
      session.start(...foot.one, wayland);
      await expectActivations(session, monitor, ['|', one], 'the first window');
      const second = session.start(...foot.two, wayland);
      await expectActivations(session, monitor, ['|', one, two], 'the second');
      // The focused window closed: the focus goes back to the first.
      await second.stop();
      await expectActivations(session, monitor, ['|', one, two, one], 'the second window closed');
    });
  },
);
