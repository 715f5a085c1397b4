// SPDX-License-Identifier: GPL-3.0-or-later
// The app as the session's one owner of the mouse: `tavrik --background` runs without a
// window and without a web process, connected to the mouse; its interface on the session
// bus answers as tavrikctl does; a second start opens the window in the same process, and
// closing it leaves the process with no web process; the "quit" action ends it, with the
// mouse back in normal mode. The production binary, on an X display and a session bus of
// its own; runs inside `tools/with-simulated-mice --model 00ab`.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';

import {
  appBinary,
  appBus,
  appSessionOnBus,
  busCall,
  busProperty,
  dpiStagesShown,
  exitOf,
  injectFault,
  simState,
  startBackgroundApp,
  startProcess,
  waitFor,
  waitForConnected,
} from './harness.mjs';

const { id: appId, objectPath, iface } = appBus;
const DRIVER_MODE = 3;
const NORMAL_MODE = 0;

let env;
let app;
const stops = [];

// The processes whose parent is `pid`, with their executables.
function childrenOf(pid) {
  const children = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) children.push(readlinkSync(`/proc/${entry}/exe`));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return children;
}
const webProcesses = (pid) => childrenOf(pid).filter((exe) => /WebKit\w*Process$/.test(exe));

function run(command, args) {
  return spawnSync(command, args, { env, encoding: 'utf8' });
}

const call = (command, args) => busCall(env, command, args);

function property(name) {
  const value = busProperty(env, name);
  assert.notEqual(value, null, `the app gives no property ${name}`);
  return value;
}

// tavrikctl on the mouse itself (it would otherwise ask the app over the bus).
function tavrikctl(command, args) {
  const out = run(process.env.TAVRIK_TAVRIKCTL, ['--direct', 'call', command, args ?? '{}']);
  return out.status === 0 ? { result: out.stdout.trim() } : { failed: out.stderr.trim() };
}

// The elements of the interface's introspection data, attributes sorted, without comments
// and white space: the XML file and what the bus answers compare as data.
function interfaceElements(xml) {
  const start = xml.indexOf(`<interface name="${iface}">`);
  assert.ok(start >= 0, `no ${iface} in:\n${xml}`);
  const body = xml.slice(start, xml.indexOf('</interface>', start)).replace(/<!--[\s\S]*?-->/g, '');
  return [...body.matchAll(/<(\w+)((?:\s+\w+="[^"]*")*)\s*\/?>/g)].map(([, tag, attrs]) => {
    const pairs = [...attrs.matchAll(/(\w+)="([^"]*)"/g)].map(([, k, v]) => `${k}=${v}`).sort();
    return `${tag} ${pairs.join(' ')}`;
  });
}

const within = (promise, ms, what) =>
  Promise.race([promise, new Promise((r) => setTimeout(() => r(`${what} after ${ms} ms`), ms))]);

// The web engine's libraries and the window module, as mapped by `pid`.
const windowLibraries = (pid) => [
  ...new Set(
    readFileSync(`/proc/${pid}/maps`, 'utf8')
      .split('\n')
      .map((line) => line.split(/\s+/)[5] ?? '')
      .filter((path) => /\/lib(webkit2gtk|javascriptcoregtk|tavrik-window)[^/]*\.so/.test(path))
      .map((path) => path.replace(/.*\//, '')),
  ),
];

// The kilobytes of the web engine's library file that `pid` has resident: the pages of its
// mappings that are the file's (all but the anonymous ones, which relocation wrote).
function engineFileKb(pid) {
  let kb = 0;
  let counted = false;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    const kbOf = () => Number(line.split(/\s+/)[1]);
    if (mapping) counted = /libwebkit2gtk/.test(mapping[1]);
    else if (counted && line.startsWith('Rss:')) kb += kbOf();
    else if (counted && line.startsWith('Anonymous:')) kb -= kbOf();
  }
  return kb;
}

// The diagnostics report's web engine line, through the bus.
function engineLine() {
  const answer = call('get_diagnostics', '{"keepSerial":false,"extraLines":[]}');
  assert.ok(answer.result, answer.message);
  return /WebKitGTK: [^\n"\\]*/.exec(JSON.parse(answer.result).text)?.[0];
}

function appWindows() {
  const out = run('xdotool', [
    'search',
    '--onlyvisible',
    '--classname',
    `^${appId.replaceAll('.', '\\.')}$`,
  ]);
  return out.stdout.split('\n').filter(Boolean);
}

describe('tavrik --background', () => {
  before(async () => {
    ({ app, env } = await startBackgroundApp(stops));
  });

  after(async () => {
    for (const item of stops.reverse()) await item.stop();
  });

  it('runs without a window and without a web process, connected to the mouse', () => {
    assert.deepEqual(appWindows(), []);
    assert.deepEqual(webProcesses(app.child.pid), []);
    // The window's module, and with it the web engine, is loaded only for a window.
    assert.deepEqual(windowLibraries(app.child.pid), []);
    assert.match(
      engineLine(),
      /^WebKitGTK: not loaded \(no window opened yet; built with 2\.\d+\.\d+\)$/,
    );
    assert.equal(property('Model'), "'Razer Basilisk V3 Pro (wireless)'");
    assert.equal(property('ProductId'), 'uint16 171');
    const state = JSON.parse(call('refresh_device_state', '{"profile":"direct"}').result);
    assert.equal(property('DevicePath'), `'${state.device.path}'`);
  });

  it('exports the interface of the committed introspection file', () => {
    const out = run('gdbus', [
      'introspect',
      '--session',
      '--xml',
      '--dest',
      appId,
      '--object-path',
      objectPath,
    ]);
    assert.equal(out.status, 0, out.stderr);
    assert.deepEqual(
      interfaceElements(out.stdout),
      interfaceElements(readFileSync(process.env.TAVRIK_BUS_XML, 'utf8')),
    );
  });

  it('answers Call with exactly what tavrikctl call --direct prints, and errors with their text', () => {
    const cases = [
      ['list_supported_devices', ''],
      ['refresh_device_state', '{"profile":"direct"}'],
      ['get_battery_state', ''],
      ['get_led_state', '{"profile":"direct"}'],
      ['get_sensor_state', '{}'],
      ['list_macros', ''],
      ['get_button_mapping', '{"profile":"direct","button":"left","hypershift":false}'],
    ];
    for (const [command, args] of cases) {
      const direct = tavrikctl(command, args || '{}');
      assert.ok(direct.result, `${command}: tavrikctl: ${direct.failed}`);
      assert.deepEqual(call(command, args), { result: direct.result }, command);
    }
    // A command's own error, word for word; the values the command line checks first too.
    for (const [command, args] of [
      ['set_dpi_xy', '{"profile":"direct","x":0,"y":800}'],
      [
        'set_led_effect',
        '{"profile":"direct","region":"logo","effect":"rainbow","mode":0,"speed":0,"colors":[]}',
      ],
      ['refresh_device_state', '{"profile":"purple"}'],
    ]) {
      const direct = tavrikctl(command, args);
      assert.ok(direct.failed, `${command}: tavrikctl succeeded: ${direct.result}`);
      assert.deepEqual(
        call(command, args),
        { error: `${iface}.Error.Failed`, message: direct.failed },
        command,
      );
    }
  });

  it('refuses malformed calls and page-only commands with InvalidArgs, running nothing', () => {
    const opens = simState().opens;
    for (const [command, args] of [
      ['start_demo', ''],
      ['no_such_command', '{}'],
      ['get_battery_state', '[1]'],
      ['set_dpi_xy', '{"profile":'],
    ]) {
      const answer = call(command, args);
      assert.equal(answer.error, 'org.freedesktop.DBus.Error.InvalidArgs', `${command} ${args}`);
    }
    assert.equal(call('get_battery_state', '[1]').message, 'The arguments must be a JSON object');
    assert.equal(simState().opens, opens);
    assert.equal(property('ProductId'), 'uint16 171', 'still the real mouse, not the demo');
  });

  it('keeps its properties from the answers and signals their changes', async () => {
    const monitor = startProcess(
      'dbus-monitor',
      [
        '--session',
        `type='signal',interface='org.freedesktop.DBus.Properties',path='${objectPath}'`,
      ],
      env,
    );
    stops.push(monitor);
    await new Promise((r) => setTimeout(r, 300));
    const set = call(
      'set_dpi_stages',
      '{"profile":"direct","dpiStages":[[400,400],[1600,1700]],"activeStage":2}',
    );
    assert.ok(set.result, set.message);
    assert.equal(property('DpiStages'), '[(uint16 400, uint16 400), (1600, 1700)]');
    assert.equal(property('ActiveDpiStage'), 'byte 0x02');
    assert.ok(call('set_dpi_xy', '{"profile":"direct","x":1200,"y":1300}').result);
    assert.equal(property('Dpi'), '(uint16 1200, uint16 1300)');
    const before = property('BatteryPercent');
    injectFault({ device: 0, battery: 30, charging: true });
    const battery = JSON.parse(call('get_battery_state').result);
    assert.ok(battery.charging, JSON.stringify(battery));
    assert.notEqual(String(battery.percent), before, 'the battery changed');
    assert.equal(property('BatteryPercent'), String(battery.percent));
    assert.equal(property('Charging'), 'true');
    const signalled = (name, value) =>
      new RegExp(`string "${name}"\\s+variant\\s+${value}`).test(monitor.output);
    await waitFor('the changes signalled', () =>
      signalled('BatteryPercent', `int32 ${battery.percent}`),
    ).catch((e) => assert.fail(`${e.message}; the signals:\n${monitor.output}`));
    assert.ok(signalled('Dpi', 'struct'), monitor.output);
    assert.ok(signalled('DpiStages', 'array'), monitor.output);
    assert.match(
      monitor.output,
      /member=PropertiesChanged\n\s+string "io\.github\.tavrik\.Tavrik1"/,
    );
    // A read that changes nothing signals nothing.
    const signals = monitor.output.split('member=PropertiesChanged').length;
    assert.ok(call('get_battery_state').result);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(monitor.output.split('member=PropertiesChanged').length, signals);
  });

  it('follows the mouse out and back in without a window', async () => {
    injectFault({ device: 0, unplug: true });
    await waitFor('Connected false', () => property('Connected') === 'false', 10000);
    assert.equal(property('Model'), "''");
    assert.equal(property('BatteryPercent'), '-1');
    injectFault({ device: 0, plug: true });
    await waitFor('connected again', () => property('Connected') === 'true', 10000);
    assert.equal(property('ProductId'), 'uint16 171');
    assert.ok(call('get_battery_state').result, 'the new connection answers');
  });

  it('ignores a second background start', async () => {
    const again = startProcess(appBinary('TAVRIK_PRODUCTION_APP'), ['--background'], env);
    stops.push(again);
    assert.equal(await within(exitOf(again), 15000, 'still running'), 0, again.output);
    assert.deepEqual(appWindows(), []);
  });

  it('opens the window in the same process on a second start, and frees it when closed', async () => {
    const second = startProcess(appBinary('TAVRIK_PRODUCTION_APP'), [], env);
    stops.push(second);
    assert.equal(await within(exitOf(second), 15000, 'still running'), 0, second.output);
    let windows = [];
    await waitFor('the window', () => (windows = appWindows()).length === 1);
    assert.equal(run('xdotool', ['getwindowpid', windows[0]]).stdout.trim(), String(app.child.pid));
    await waitFor('the page in a web process', () => webProcesses(app.child.pid).length > 0);
    const loaded = windowLibraries(app.child.pid);
    for (const library of [
      'libtavrik-window.so',
      'libwebkit2gtk-4.1.so',
      'libjavascriptcoregtk-4.1.so',
    ]) {
      assert.ok(
        loaded.some((name) => name.startsWith(library)),
        `${library} in ${loaded}`,
      );
    }
    assert.match(engineLine(), /^WebKitGTK: 2\.\d+\.\d+$/);

    execFileSync(process.env.TAVRIK_CLOSE_WINDOW, [windows[0]], { env });
    await waitFor('the window gone', () => appWindows().length === 0);
    await waitFor('no web process left', () => webProcesses(app.child.pid).length === 0, 10000);
    assert.equal(app.exited, false, `the app exited with its window:\n${app.output}`);
    assert.equal(property('Connected'), 'true');
    assert.ok(call('get_battery_state').result, 'still answering');
    // The engine's code and data as read from its file no longer count against the process
    // (its threads may page a little back in).
    let resident = 0;
    await waitFor(
      "the engine's read-only pages let go",
      () => (resident = engineFileKb(app.child.pid)) < 1024,
      10000,
    ).catch((e) => assert.fail(`${e.message}: ${resident} kB resident`));

    // Opened again from the module already loaded, and closed again.
    const third = startProcess(appBinary('TAVRIK_PRODUCTION_APP'), [], env);
    stops.push(third);
    assert.equal(await within(exitOf(third), 15000, 'still running'), 0, third.output);
    await waitFor('the window again', () => (windows = appWindows()).length === 1);
    await waitFor('the page again', () => webProcesses(app.child.pid).length > 0);
    execFileSync(process.env.TAVRIK_CLOSE_WINDOW, [windows[0]], { env });
    await waitFor(
      'no web process left again',
      () => webProcesses(app.child.pid).length === 0,
      10000,
    );
    assert.equal(app.exited, false, app.output);
  });

  it('ends on the quit action, leaving a calibration first', async () => {
    const started = call('start_sensor_calibration');
    assert.ok(started.result, started.message);
    assert.equal(simState().deviceMode, DRIVER_MODE);
    const quit = run('gapplication', ['action', appId, 'quit']);
    assert.equal(quit.status, 0, quit.stderr);
    assert.equal(await within(exitOf(app), 10000, 'still running'), 0, app.output);
    assert.equal(simState().deviceMode, NORMAL_MODE);
  });
});

// The automation build runs beside the installed app (not unique); told a name to own, it
// exports the interface on the session bus it is given, and its page follows what a bus
// client changes.
describe('the window and a bus client on one mouse', () => {
  const session = appSessionOnBus();

  it('shows the DPI stages a bus client wrote, without a reload of its own', async () => {
    const driver = session.driver;
    await waitForConnected(driver);
    env = session.env;
    // Each stage card's DPI fields, as their values.
    const stages = () => dpiStagesShown(driver);
    const shown = await stages();
    assert.ok(shown.length > 0, 'the Basic section shows the stages');
    assert.ok(!shown.join(' ').includes('2350'), shown.join(' | '));
    const set = call(
      'set_dpi_stages',
      '{"profile":"direct","dpiStages":[[450,450],[2350,2350]],"activeStage":2}',
    );
    assert.ok(set.result, set.message);
    // The page hears of it on its events channel and reads the state again: quickly.
    await waitFor(
      'the new stages shown',
      async () => (await stages()).join(' ').includes('2350'),
      2000,
    );
    assert.equal((await stages()).length, 2);
  });
});
