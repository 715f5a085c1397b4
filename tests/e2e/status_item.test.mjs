// SPDX-License-Identifier: GPL-3.0-or-later
// The status item on a real host: waybar's tray under headless sway, in a session of an
// unprivileged user (bus, compositor, panel and `tavrik --background`, the production
// binary, all run as that user), with the simulated wireless mouse's nodes opened to that
// user as a login session's uaccess rule would. The item is read where the host reads it
// (the watcher's list, the item's properties and its menu over the bus), the simulated
// battery is stepped through its control file, and the bar is photographed with grim on a
// light and a dark panel. Runs inside `tools/with-simulated-mice --model 00ab --model 0099`.
import assert from 'node:assert/strict';
import { chownSync, copyFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  appBinary,
  busProperty,
  busResult,
  outputDir,
  startUserSession,
  waitFor,
} from './harness.mjs';

const watcher = 'org.kde.StatusNotifierWatcher';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let session;
let app;
let bar;

function gdbus(args) {
  const out = session.run('gdbus', ['call', '--session', ...args]);
  return out;
}

function property(dest, path, name, key) {
  const out = gdbus([
    '--dest',
    dest,
    '--object-path',
    path,
    '--method',
    'org.freedesktop.DBus.Properties.Get',
    name,
    key,
  ]);
  // gdbus prints the reply as a tuple: (<value>,)
  return out.status === 0 ? out.stdout.trim().replace(/^\((.*),\)$/s, '$1') : null;
}

// The items the host knows: the watcher's list, or nothing while there is no watcher.
function registeredItems() {
  const out = property(watcher, '/StatusNotifierWatcher', watcher, 'RegisteredStatusNotifierItems');
  return out === null ? null : [...out.matchAll(/'([^']*)'/g)].map((m) => m[1]);
}

// The bus names of status items on the bus, whether a host knows them or not.
function itemNames() {
  const out = gdbus([
    '--dest',
    'org.freedesktop.DBus',
    '--object-path',
    '/org/freedesktop/DBus',
    '--method',
    'org.freedesktop.DBus.ListNames',
  ]);
  assert.equal(out.status, 0, out.stderr);
  return [...out.stdout.matchAll(/'(org\.kde\.StatusNotifierItem-[^']*)'/g)].map((m) => m[1]);
}

const item = (key) =>
  property(itemNames()[0], '/StatusNotifierItem', 'org.kde.StatusNotifierItem', key);

// Whether the item shows the state the theme's icon `name` stands for: the tooltip names
// that icon, and the item's own icon (pixmaps; no icon name) is drawn for it.
const shows = (name) => (item('ToolTip') ?? '').startsWith(`<('${name}',`);

// The menu's labels, in order ("-" for a separator).
function menuLabels() {
  const out = gdbus([
    '--dest',
    itemNames()[0],
    '--object-path',
    '/MenuBar',
    '--method',
    'com.canonical.dbusmenu.GetLayout',
    '0',
    '10',
    '[]',
  ]);
  assert.equal(out.status, 0, out.stderr);
  return [...out.stdout.matchAll(/'label': <'([^']*)'>|'type': <'separator'>/g)].map(
    (m) => m[1] ?? '-',
  );
}

function control(line) {
  writeFileSync(join(process.env.TAVRIK_SIM_DIR, 'control'), `${JSON.stringify(line)}\n`);
}

// Sets the simulated battery and has the app read it, as a client's Call does.
function step(level, charging) {
  control({ device: 0, battery: level, charging });
  return call('get_battery_state');
}

// The app's bus, as the session's user: root may not join that user's bus.
const call = (command, args = '') => busResult(session.env, command, args, session.run);
const connected = () => busProperty(session.env, 'Connected', session.run) === 'true';

// waybar with only its tray, on a light or a dark panel.
function startBar(dark) {
  const config = join(session.home, 'waybar.json');
  const style = join(session.home, dark ? 'waybar-dark.css' : 'waybar-light.css');
  writeFileSync(
    config,
    JSON.stringify({
      layer: 'top',
      position: 'top',
      height: 32,
      'modules-left': ['clock'],
      'modules-right': ['tray'],
      clock: { format: 'tavrik tray test' },
      tray: { 'icon-size': 22, spacing: 8 },
    }),
  );
  writeFileSync(
    style,
    dark
      ? 'window#waybar { background: #1f1f24; color: #f0f0f0; font-family: DejaVu Sans; font-size: 13px; } #tray, #clock { padding: 0 10px; }'
      : 'window#waybar { background: #f2f2f5; color: #202024; font-family: DejaVu Sans; font-size: 13px; } #tray, #clock { padding: 0 10px; }',
  );
  for (const f of [config, style]) chownSync(f, session.uid, session.gid);
  return session.start('waybar', ['--config', config, '--style', style]);
}

// grim writes to a file the user may write: the session's home; the test copies it out.
function shoot(name, geometry, scale) {
  const inHome = join(session.home, `${name}.png`);
  const out = session.run('grim', ['-g', geometry, '-s', String(scale), inHome]);
  assert.equal(out.status, 0, out.stderr);
  copyFileSync(inHome, join(outputDir(), `${name}.png`));
}

describe('the status item in waybar under sway', () => {
  before(async () => {
    session = await startUserSession();
    // As uaccess gives the user at the seat the mouse: read and write for that user alone.
    session.giveMice();
    // Well charged to start with.
    control({ device: 0, battery: 200, charging: false });
  });

  after(async () => {
    if (session) await session.stop();
  });

  it('costs nothing without a host, and registers once one appears', async () => {
    app = session.start(appBinary('TAVRIK_PRODUCTION_APP'), ['--background']);
    await waitFor(
      'the app connected, on the bus',
      () => {
        assert.equal(app.exited, false, `the app exited:\n${app.output}`);
        return connected();
      },
      20000,
    );
    // No watcher: no item on the bus and nothing said about it.
    assert.equal(registeredItems(), null);
    assert.deepEqual(itemNames(), []);
    bar = startBar(false);
    await waitFor(
      'the item registered with waybar',
      () => {
        assert.equal(bar.exited, false, `waybar exited:\n${bar.output}`);
        return (registeredItems() ?? []).some((i) => i.startsWith('org.kde.StatusNotifierItem-'));
      },
      20000,
    );
    assert.equal(itemNames().length, 1);
    assert.doesNotMatch(app.output, /status item|panel/i);
  });

  it('shows the level, charging and a sleeping mouse in its icon, tooltip and menu', async () => {
    assert.deepEqual(step(200, false), { percent: 78, charging: false });
    await waitFor('the icon at 78 %', () => shows('battery-level-80-symbolic'));
    assert.equal(
      item('ToolTip'),
      "<('battery-level-80-symbolic', @a(iiay) [], 'Basilisk V3 Pro: 78 %, discharging', '')>",
    );
    // The app's own icon, as pixmaps at three sizes, and no name for a host to prefer.
    assert.equal(item('IconName'), "<''>");
    const pixmap78 = item('IconPixmap');
    assert.match(pixmap78, /^<\[\(22, 22, \[byte 0x.*\(32, 32, .*\(48, 48, /s);
    assert.deepEqual(menuLabels(), ['Open tavrik', 'Battery: 78 %, discharging', '-', 'Quit']);
    // waybar draws what it read a moment later.
    await sleep(1500);
    shoot('status-item-light', '0,0 1024x32', 1);
    shoot('status-item-light-zoom', '884,0 140x32', 4);

    assert.deepEqual(step(48, false), { percent: 19, charging: false });
    await waitFor('the icon at 19 %', () => shows('battery-level-20-symbolic'));
    assert.notEqual(item('IconPixmap'), pixmap78);
    await sleep(1000);
    shoot('status-item-light-19-zoom', '884,0 140x32', 4);
    assert.deepEqual(step(128, true), { percent: 50, charging: true });
    await waitFor('the charging icon', () => shows('battery-level-50-charging-symbolic'));
    assert.match(item('ToolTip'), /: 50 %, charging'/);
    await sleep(1000);
    shoot('status-item-light-charging-zoom', '884,0 140x32', 4);
    // 0 % while discharging: the mouse sleeps; the tooltip says so, not an empty battery.
    assert.deepEqual(step(0, false), { percent: 0, charging: false });
    await waitFor('the sleeping icon', () => shows('battery-missing-symbolic'));
    assert.match(item('ToolTip'), /: asleep or out of range'/);
    assert.equal(menuLabels()[1], 'Battery: asleep or out of range');
    await sleep(1000);
    shoot('status-item-light-asleep-zoom', '884,0 140x32', 4);
  });

  it('reads on a dark panel, after the host restarted', async () => {
    // Two readings that agree make the level trusted again after the sleep.
    step(200, false);
    step(200, false);
    await waitFor('the icon at 78 %', () => shows('battery-level-80-symbolic'));
    await bar.stop();
    await waitFor('the watcher gone', () => registeredItems() === null);
    bar = startBar(true);
    await waitFor('the item registered again', () => (registeredItems() ?? []).length === 1, 20000);
    // waybar draws what it read a moment later.
    await sleep(1500);
    shoot('status-item-dark', '0,0 1024x32', 1);
    shoot('status-item-dark-zoom', '884,0 140x32', 4);
  });

  it('goes away while the mouse is unplugged and comes back with it', async () => {
    control({ device: 0, unplug: true });
    await waitFor(
      'the item gone',
      () => itemNames().length === 0 && registeredItems().length === 0,
    );
    control({ device: 0, plug: true });
    session.giveMice();
    await waitFor('the item back', () => (registeredItems() ?? []).length === 1, 20000);
    assert.equal(app.exited, false);
  });

  it('shows no item for the wired Basilisk V3, which has no battery', async () => {
    const connect = (path) => call('connect_device', JSON.stringify({ path }));
    connect('/dev/hidraw2');
    await waitFor(
      'the item gone',
      () => itemNames().length === 0 && registeredItems().length === 0,
    );
    connect('/dev/hidraw0');
    await waitFor('the item back', () => (registeredItems() ?? []).length === 1);
  });

  it('ends the app from its menu', async () => {
    const out = gdbus([
      '--dest',
      itemNames()[0],
      '--object-path',
      '/MenuBar',
      '--method',
      'com.canonical.dbusmenu.Event',
      '5',
      'clicked',
      '<0>',
      '0',
    ]);
    assert.equal(out.status, 0, out.stderr);
    await waitFor('the app ended', () => app.exited, 10000);
    assert.equal(app.child.exitCode, 0, app.output);
    await waitFor('the item gone', () => (registeredItems() ?? []).length === 0);
  });
});
