// SPDX-License-Identifier: GPL-3.0-or-later
// The battery's notifications on a real notification server: dunst, on an X display and a
// session bus of the test's own, with `tavrik --background` (the production binary) on the
// simulated wireless mouse, whose battery is stepped through its control file. Each step is
// read by a client's Call of get_battery_state, which feeds the rules as the app's own reads
// do. What the app sends is watched on the bus (dbus-monitor); what dunst shows is read with
// dunstctl. Runs inside `tools/with-simulated-mice --model 00ab`.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  appBinary,
  appEnvironment,
  busProperty,
  busResult,
  startProcess,
  startSessionBus,
  startXvfb,
  waitFor,
} from './harness.mjs';

let env;
let monitor;
const stops = [];
let configHome;
let app;

function run(command, args) {
  return spawnSync(command, args, { env, encoding: 'utf8' });
}

const call = (command, args) => busResult(env, command, args);

// The Notify calls the app made so far: [replaces id, summary, body] each.
function notifyCalls() {
  const calls = [];
  for (const block of monitor.output.split(/\n(?=method call|method return|signal|error)/)) {
    if (!block.startsWith('method call') || !block.includes('member=Notify')) continue;
    const strings = [...block.matchAll(/^\s+string "(.*)"$/gm)].map((m) => m[1]);
    const replaces = Number(/^\s+uint32 (\d+)$/m.exec(block)[1]);
    calls.push([replaces, strings[2], strings[3]]);
  }
  return calls;
}

function dunstCount(what) {
  const out = run('dunstctl', ['count', what]);
  assert.equal(out.status, 0, out.stderr);
  return Number(out.stdout.trim());
}

// Sets the simulated battery (level as the mouse reports it, 0-255) and reads it over the bus.
function step(level, charging) {
  writeFileSync(
    join(process.env.TAVRIK_SIM_DIR, 'control'),
    `${JSON.stringify({ device: 0, battery: level, charging })}\n`,
  );
  return call('get_battery_state');
}

// `tavrik --background`, once connected to the mouse and on the bus.
async function startApp() {
  const started = startProcess(appBinary('TAVRIK_PRODUCTION_APP'), ['--background'], env);
  await waitFor(
    'the app connected, on the bus',
    () => {
      assert.equal(started.exited, false, `the app exited:\n${started.output}`);
      return busProperty(env, 'Connected') === 'true';
    },
    20000,
  );
  return started;
}

describe('the battery notifications on dunst', () => {
  before(async () => {
    const { xvfb, display } = await startXvfb();
    stops.push(xvfb);
    const { bus, address: busAddress } = await startSessionBus();
    stops.push(bus);
    configHome = mkdtempSync(join(tmpdir(), 'tavrik-notifications-'));
    env = appEnvironment(display, {
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      XDG_CONFIG_HOME: configHome,
    });
    monitor = startProcess(
      'dbus-monitor',
      ['--session', "interface='org.freedesktop.Notifications'"],
      env,
    );
    stops.push(monitor);
    const dunst = startProcess('dunst', [], env);
    stops.push(dunst);
    await waitFor('dunst on the bus', () => {
      assert.equal(dunst.exited, false, `dunst exited:\n${dunst.output}`);
      return run('dunstctl', ['count', 'displayed']).status === 0;
    });
    // The mouse starts well charged, so that connecting warns of nothing.
    writeFileSync(
      join(process.env.TAVRIK_SIM_DIR, 'control'),
      `${JSON.stringify({ device: 0, battery: 200, charging: false })}\n`,
    );
    app = await startApp();
  });

  after(async () => {
    if (app) await app.stop();
    for (const item of stops.reverse()) await item.stop();
    if (configHome) rmSync(configHome, { recursive: true, force: true });
  });

  it('warns once per threshold in one notification replaced in place, and says full once', async () => {
    const body = 'Razer Basilisk V3 Pro (wireless)';
    // [level byte, charging, the percentage read, the Notify calls expected by then]
    const steps = [
      [77, false, 30, 0],
      [54, false, 21, 0],
      [48, false, 19, 1],
      [46, false, 18, 1],
      [23, false, 9, 2],
      // 0 % discharging: a sleeping mouse, no alarm.
      [0, false, 0, 2],
      // After the sleep a level counts once two readings agree.
      [250, true, 98, 2],
      [255, true, 100, 2],
      [255, true, 100, 3],
      [255, true, 100, 3],
    ];
    for (const [level, charging, percent, notified] of steps) {
      assert.deepEqual(step(level, charging), { percent, charging });
      await waitFor(`${notified} notifications after ${percent} %`, () => {
        assert.ok(notifyCalls().length <= notified, JSON.stringify(notifyCalls()));
        return notifyCalls().length === notified;
      });
    }
    const calls = notifyCalls();
    assert.deepEqual(
      calls.map(([, summary, text]) => [summary, text]),
      [
        ['Mouse battery low: 19 %', body],
        ['Mouse battery low: 9 %', body],
        ['Mouse fully charged', body],
      ],
    );
    // One notification on the server, each later one replacing the first.
    assert.equal(calls[0][0], 0);
    assert.ok(calls[1][0] > 0, JSON.stringify(calls));
    assert.equal(calls[2][0], calls[1][0]);
    await waitFor('dunst to show it', () => dunstCount('displayed') === 1);
    assert.equal(dunstCount('history'), 0);
    const out = run('dunstctl', ['history']);
    assert.equal(out.status, 0, out.stderr);
  });

  it("says nothing once the page's switch has turned the notifications off", async () => {
    // The switch as the page's set_desktop_settings writes it, read when the app starts.
    await app.stop();
    mkdirSync(join(configHome, 'tavrik'), { recursive: true });
    writeFileSync(join(configHome, 'tavrik', 'settings.ini'), '[desktop]\nnotifications=false\n');
    writeFileSync(
      join(process.env.TAVRIK_SIM_DIR, 'control'),
      `${JSON.stringify({ device: 0, battery: 200, charging: false })}\n`,
    );
    app = await startApp();
    const before = notifyCalls().length;
    for (const [level, charging] of [
      [77, false],
      [48, false],
      [23, false],
      [5, false],
      [128, true],
      [255, true],
      [255, true],
    ]) {
      step(level, charging);
    }
    assert.equal(notifyCalls().length, before, JSON.stringify(notifyCalls()));
    assert.equal(dunstCount('displayed') + dunstCount('history'), 1);
  });
});
