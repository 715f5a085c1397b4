// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's dark style, end to end with the real desktop programs: a private session
// bus (dbus-daemon) on which the real Settings portal (xdg-desktop-portal) and its GTK
// backend (xdg-desktop-portal-gtk) are started on demand, the backend reading GNOME's
// colour-scheme setting through GSettings from dconf (dconf-service, on the same bus),
// which the test changes with gsettings as GNOME's own settings do. The app runs its demo
// on that bus; the page's prefers-color-scheme must match the setting at start and follow
// each change within a second. Everything started here (the bus and whatever it started,
// the portal's display) is stopped at the end.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  dismissToasts,
  launchApp,
  openSection,
  saveScreenshot,
  startXvfb,
  waitFor,
  waitForConnected,
} from './harness.mjs';

const PORTAL = '/usr/libexec/xdg-desktop-portal';
const PORTAL_GTK = '/usr/libexec/xdg-desktop-portal-gtk';

// The processes whose environment names `bus` (the services the bus started: they outlive
// the bus's own process by a moment, and some are re-parented away from it).
function processesOnBus(bus) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environ.includes(`DBUS_SESSION_BUS_ADDRESS=${bus}`)) pids.push(Number(entry));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return pids;
}

// A private desktop session: its own home, runtime directory, session bus and X display for
// the portal's GTK backend, GNOME as the desktop (so the portal picks its GTK backend).
async function startDesktop() {
  const dir = mkdtempSync(join(tmpdir(), 'tavrik-desktop-'));
  const home = join(dir, 'home');
  const runtime = join(dir, 'runtime');
  mkdirSync(home);
  mkdirSync(runtime, { mode: 0o700 });
  const { xvfb, display } = await startXvfb();
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: runtime,
    XDG_CURRENT_DESKTOP: 'GNOME',
    GSETTINGS_BACKEND: 'dconf',
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
  };
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let printed = '';
  let log = '';
  daemon.stdout.on('data', (d) => (printed += d));
  daemon.stderr.on('data', (d) => (log += d));
  const exited = new Promise((r) => daemon.on('exit', r));
  const desktop = {
    env,
    log: () => log,
    async stop() {
      const address = env.DBUS_SESSION_BUS_ADDRESS;
      try {
        if (daemon.exitCode === null) daemon.kill('SIGTERM');
        await exited;
        if (address) {
          // The services end when their bus closes; any that linger are stopped by their id.
          const ended = () => processesOnBus(address).length === 0;
          await waitFor('the bus services to end', ended, 3000).catch(() => {
            for (const pid of processesOnBus(address)) {
              try {
                process.kill(pid, 'SIGKILL');
              } catch {
                // Ended meanwhile.
              }
            }
          });
        }
      } finally {
        await xvfb.stop();
        // The document portal's mount in the runtime directory goes with its process.
        const unmounted = () => !existsSync(join(runtime, 'doc', 'by-app'));
        await waitFor('the document portal to unmount', unmounted, 3000).catch(() => {});
        rmSync(dir, { recursive: true, force: true });
      }
    },
  };
  try {
    await waitFor('the session bus', () => printed.includes('\n'), 5000);
  } catch (e) {
    await desktop.stop();
    throw new Error(`${e.message}:\n${log}`);
  }
  env.DBUS_SESSION_BUS_ADDRESS = printed.trim().split('\n')[0];
  return desktop;
}

// Sets GNOME's colour scheme ('default', 'prefer-dark' or 'prefer-light') as the desktop's
// settings panel does.
function setColorScheme(desktop, value) {
  execFileSync('gsettings', ['set', 'org.gnome.desktop.interface', 'color-scheme', value], {
    env: desktop.env,
  });
}

// What the portal says the scheme is: 0 (none), 1 (dark) or 2 (light).
function portalColorScheme(desktop) {
  const reply = execFileSync(
    'gdbus',
    [
      'call',
      '--session',
      '--dest',
      'org.freedesktop.portal.Desktop',
      '--object-path',
      '/org/freedesktop/portal/desktop',
      '--method',
      'org.freedesktop.portal.Settings.Read',
      'org.freedesktop.appearance',
      'color-scheme',
    ],
    { env: desktop.env, encoding: 'utf8' },
  );
  return Number(/uint32 (\d+)/.exec(reply)?.[1]);
}

const pageIsDark = (driver) =>
  driver.executeScript('return matchMedia("(prefers-color-scheme: dark)").matches;');

// The page's background as drawn: the dark or light page colour of the palette.
const pageBackground = (driver) =>
  driver.executeScript('return getComputedStyle(document.documentElement).backgroundColor;');
const DARK_PAGE = 'rgb(15, 21, 20)';
const LIGHT_PAGE = 'rgb(238, 241, 238)';

// Changes the setting and gives how long the page took to follow it (ms).
async function follow(driver, desktop, value, dark) {
  setColorScheme(desktop, value);
  const start = Date.now();
  await waitFor(
    `the page to turn ${dark ? 'dark' : 'light'}`,
    async () => (await pageIsDark(driver)) === dark,
    5000,
  );
  return Date.now() - start;
}

describe('the desktop dark style through the Settings portal', () => {
  let desktop;
  let app;

  before(async () => {
    for (const program of [PORTAL, PORTAL_GTK]) {
      assert.ok(existsSync(program), `${program} is installed (tools/install-deps --test)`);
    }
    desktop = await startDesktop();
    setColorScheme(desktop, 'prefer-dark');
    assert.equal(
      portalColorScheme(desktop),
      1,
      `the portal reads GNOME's setting:\n${desktop.log()}`,
    );
    app = await launchApp({
      args: ['--demo'],
      env: { DBUS_SESSION_BUS_ADDRESS: desktop.env.DBUS_SESSION_BUS_ADDRESS },
    });
  });

  after(async () => {
    if (app) await app.stop();
    if (desktop) await desktop.stop();
  });

  it('starts dark on a dark desktop', async () => {
    const driver = app.driver;
    await waitForConnected(driver);
    await waitFor('the dark scheme', () => pageIsDark(driver), 5000);
    assert.equal(await pageBackground(driver), DARK_PAGE);
    await openSection(driver, 'Basic');
    await dismissToasts(driver);
    await saveScreenshot(driver, 'portal-dark.png');
  });

  it('follows the setting within a second, both ways', async (t) => {
    const driver = app.driver;
    const light = await follow(driver, desktop, 'prefer-light', false);
    assert.ok(light < 1000, `light after ${light} ms`);
    assert.equal(portalColorScheme(desktop), 2);
    assert.equal(await pageBackground(driver), LIGHT_PAGE);
    const dark = await follow(driver, desktop, 'prefer-dark', true);
    assert.ok(dark < 1000, `dark after ${dark} ms`);
    assert.equal(await pageBackground(driver), DARK_PAGE);
    // No preference: the GTK theme decides again, which here is the light default.
    const none = await follow(driver, desktop, 'default', false);
    assert.ok(none < 1000, `no preference after ${none} ms`);
    assert.equal(portalColorScheme(desktop), 0);
    t.diagnostic(`followed in ${light} ms (light), ${dark} ms (dark), ${none} ms (none)`);
  });
});
