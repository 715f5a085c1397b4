// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles that follow the application, on X11 with a real EWMH window manager (openbox):
// two client windows of different WM_CLASS classes activated with xdotool. Focusing the
// ruled one gives direct the stored profile's configuration (as the simulated mouse holds
// it), focusing the other puts direct back byte for byte, tavrik's own window applies
// nothing, a client's change while a rule holds lands on direct and stays, and quitting
// with a rule applied puts direct back. The production binary, on an X display and a
// session bus of its own; runs inside `tools/with-simulated-mice --model 00ab`.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  appBinary,
  appBus,
  busProperty,
  busResult,
  injectFault,
  simProfile,
  startProcess,
  startSessionBus,
  startXvfb,
  waitFor,
} from './harness.mjs';

let env;
let app;
let home;
const stops = [];
const windows = {};

function run(command, args) {
  return spawnSync(command, args, { env, encoding: 'utf8' });
}

const call = (command, args = '') => busResult(env, command, args);

// A client window whose WM_CLASS class is `className`: xmessage, its class set by xdotool.
async function clientWindow(className) {
  const proc = startProcess('xmessage', ['-name', className.toLowerCase(), className], env);
  stops.push(proc);
  let id;
  await waitFor(`the ${className} window`, () => {
    const out = run('xdotool', [
      'search',
      '--sync',
      '--onlyvisible',
      '--classname',
      `^${className.toLowerCase()}$`,
    ]);
    id = out.stdout.split('\n').find(Boolean);
    return Boolean(id);
  });
  assert.equal(run('xdotool', ['set_window', '--class', className, id]).status, 0);
  return id;
}

function activate(id) {
  const out = run('xdotool', ['windowactivate', '--sync', id]);
  assert.equal(out.status, 0, out.stderr);
}

function activeClass() {
  const id = run('xdotool', ['getactivewindow']).stdout.trim();
  return run('xprop', ['-id', id, 'WM_CLASS']).stdout.trim();
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

async function waitForDirect(expected, what, timeoutMs = 10000) {
  await waitFor(what, () => same(simProfile(0), expected), timeoutMs);
  assert.deepEqual(simProfile(0), expected);
}

describe('profiles that follow the application on X11 (openbox)', () => {
  let own;
  let red;

  before(async () => {
    const { xvfb, display } = await startXvfb();
    stops.push(xvfb);
    const { bus, address } = await startSessionBus();
    stops.push(bus);
    home = mkdtempSync(join(tmpdir(), 'tavrik-follow-'));
    mkdirSync(join(home, 'config', 'tavrik'), { recursive: true });
    writeFileSync(
      join(home, 'config', 'tavrik', 'app-profiles.yaml'),
      'rules:\n  - app: ruledclient   # any case\n    name: Ruled Client\n    profile: red\n',
    );
    env = {
      ...process.env,
      DISPLAY: display,
      GDK_BACKEND: 'x11',
      NO_AT_BRIDGE: '1',
      DBUS_SESSION_BUS_ADDRESS: address,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_STATE_HOME: join(home, 'state'),
      XDG_CACHE_HOME: join(home, 'cache'),
    };
    delete env.WAYLAND_DISPLAY;
    const wm = startProcess('openbox', ['--sm-disable'], env);
    stops.push(wm);
    await waitFor('openbox', () => {
      assert.equal(wm.exited, false, `openbox exited:\n${wm.output}`);
      return run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).stdout.includes('window id');
    });
    windows.ruled = await clientWindow('RuledClient');
    windows.other = await clientWindow('OtherClient');
    activate(windows.other);

    app = startProcess(appBinary('TAVRIK_PRODUCTION_APP'), ['--background'], env);
    stops.push(app);
    await waitFor(
      'the app connected, on the bus',
      () => {
        assert.equal(app.exited, false, `the app exited:\n${app.output}`);
        return busProperty(env, 'Connected') === 'true';
      },
      20000,
    );
    // Red differs from direct in its polling rate, sensitivity, a zone and a button.
    call('set_polling_rate', '{"profile":"red","pollingRateMs":4}');
    call('set_dpi_xy', '{"profile":"red","x":1600,"y":1700}');
    call('set_led_brightness', '{"profile":"red","region":"logo","brightness":17}');
    const left = call(
      'get_button_mapping',
      '{"profile":"red","button":"right","hypershift":false}',
    );
    call('set_button_mapping', JSON.stringify({ mapping: { ...left, button: 'middle' } }));
    own = simProfile(0);
    red = simProfile(2);
    assert.notDeepEqual(own, red);
  });

  after(async () => {
    for (const item of stops.reverse()) await item.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('applies the stored profile to direct while the ruled window has the focus', async () => {
    const state = call('get_app_profiles');
    assert.equal(state.source, 'x11');
    assert.deepEqual(state.rules, [{ app: 'ruledclient', name: 'Ruled Client', profile: 'red' }]);
    const started = Date.now();
    activate(windows.ruled);
    assert.match(activeClass(), /"RuledClient"/);
    await waitForDirect(red, 'direct holding red');
    const took = Date.now() - started;
    // Not before the focus has stayed 500 ms.
    assert.ok(took >= 500, `applied after ${took} ms`);
    console.log(`focus change to the profile applied: ${took} ms`);
    const now = call('get_app_profiles');
    assert.equal(now.status, 'Following Ruled Client: profile red');
    assert.equal(now.focused.id, 'RuledClient');
  });

  it('puts direct back byte for byte when an unruled window gets the focus', async () => {
    activate(windows.other);
    await waitForDirect(own, 'direct back to its own');
    assert.equal(call('get_app_profiles').status, '');
    const seen = call('get_app_profiles').seen.map((s) => s.id);
    assert.ok(seen.includes('RuledClient') && seen.includes('OtherClient'), seen.join());
  });

  it("applies nothing while tavrik's own window has the focus", async () => {
    activate(windows.ruled);
    await waitForDirect(red, 'direct holding red');
    // A second start opens the window in the running process.
    const second = startProcess(appBinary('TAVRIK_PRODUCTION_APP'), [], env);
    stops.push(second);
    let id;
    await waitFor(
      'the app window',
      () => {
        const out = run('xdotool', [
          'search',
          '--onlyvisible',
          '--classname',
          `^${appBus.id.replaceAll('.', '\\.')}$`,
        ]);
        id = out.stdout.split('\n').find(Boolean);
        return Boolean(id);
      },
      30000,
    );
    activate(id);
    await waitForDirect(own, 'direct back to its own under the app window');
    // And it stays so.
    await new Promise((r) => setTimeout(r, 1200));
    assert.deepEqual(simProfile(0), own);
    assert.equal(call('get_app_profiles').status, '');
    activate(windows.other);
  });

  it('keeps a change a client makes to direct while a rule holds it', async () => {
    activate(windows.ruled);
    await waitForDirect(red, 'direct holding red');
    call('set_polling_rate', '{"profile":"direct","pollingRateMs":2}');
    const changed = { ...own, pollingRateMs: 2 };
    assert.deepEqual(simProfile(0), changed);
    // The rule stays off until the focus moves; then it applies again, and leaving keeps the
    // change.
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(simProfile(0), changed);
    activate(windows.other);
    activate(windows.ruled);
    await waitForDirect({ ...red }, 'direct holding red again');
    activate(windows.other);
    await waitForDirect(changed, 'direct back with the change');
    own = changed;
  });

  it('pauses all rules with the switch', async () => {
    call('set_app_profiles_paused', '{"paused":true}');
    activate(windows.ruled);
    await new Promise((r) => setTimeout(r, 1200));
    assert.deepEqual(simProfile(0), own);
    call('set_app_profiles_paused', '{"paused":false}');
    await waitForDirect(red, 'direct holding red once resumed');
  });

  it('takes rules from tavrikctl app-profile, which refuses without the app', async () => {
    const ctl = (...args) => run(process.env.TAVRIK_TAVRIKCTL, ['app-profile', ...args]);
    let out = ctl('set', 'OtherClient', 'blue');
    assert.equal(out.status, 0, out.stderr);
    out = ctl('list');
    assert.equal(out.status, 0, out.stderr);
    assert.equal(
      out.stdout,
      // The name is the window's title, as the desktop gave it.
      'ruledclient\tred\tRuled Client\nOtherClient\tblue\totherclient\nFollowing Ruled Client: profile red\n',
    );
    out = ctl('set', 'OtherClient', 'direct');
    assert.equal(out.status, 1);
    assert.match(out.stderr, /Unsupported profile 'direct' for a rule/);
    out = ctl('remove', 'otherclient');
    assert.equal(out.status, 0, out.stderr);
    assert.deepEqual(JSON.parse(ctl('list', '--json').stdout).rules.length, 1);
  });

  it('puts direct back when the mouse returns after it was unplugged with a rule applied', async () => {
    assert.deepEqual(simProfile(0), red);
    injectFault({ device: 0, unplug: true });
    // Away from the ruled window while the mouse is gone: nothing can be written now.
    activate(windows.other);
    await new Promise((r) => setTimeout(r, 1000));
    injectFault({ device: 0, plug: true });
    await waitForDirect(own, 'direct back once the mouse returned', 15000);
    activate(windows.ruled);
    await waitForDirect(red, 'direct holding red again');
  });

  it('puts direct back at the next start after a crash with a rule applied', async () => {
    app.child.kill('SIGKILL');
    await waitFor('the app gone', () => app.exited);
    assert.deepEqual(simProfile(0), red, 'a crash puts nothing back');
    activate(windows.other);
    app = startProcess(appBinary('TAVRIK_PRODUCTION_APP'), ['--background'], env);
    stops.push(app);
    await waitForDirect(own, 'direct back after the start', 20000);
    activate(windows.ruled);
    await waitForDirect(red, 'direct holding red again');
  });

  it('puts direct back when the app ends with a rule applied', async () => {
    assert.deepEqual(simProfile(0), red);
    await app.stop();
    assert.deepEqual(simProfile(0), own);
    const out = run(process.env.TAVRIK_TAVRIKCTL, ['app-profile', 'list']);
    assert.equal(out.status, 1);
    assert.match(out.stderr, /^tavrikctl: tavrik is not running/);
  });
});
