// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl as a client of the running app: while the app holds the mouse, every command of
// tavrikctl runs in the app over the session bus and tavrikctl opens no node (the simulated
// mouse counts its opens by program), printing exactly what it prints on the mouse itself; --direct
// and --demo never use the bus; `status` reads the app's properties and --watch follows
// their changes; the window shows what tavrikctl changed, and the page and a tavrikctl batch
// share the mouse without a wrong answer. The production binary in the background and the
// automation build with its window, each on a session bus of its own; runs inside
// `tools/with-simulated-mice --model 00ab`.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  appSessionOnBus,
  dpiStagesShown,
  injectFault,
  invoke,
  simState,
  startBackgroundApp,
  startProcess,
  tavrikctlBatch,
  waitFor,
  waitForConnected,
} from './harness.mjs';

const appId = process.env.TAVRIK_APP_ID;
const ctl = process.env.TAVRIK_TAVRIKCTL;
const NORMAL_MODE = 0;

let env;
// How often tavrikctl opened the mouse's nodes (the app's own opens not counted).
const opens = () => simState().opensBy.tavrikctl ?? 0;

function tavrikctl(args, input) {
  const out = spawnSync(ctl, args, { env, encoding: 'utf8', input });
  return { status: out.status, stdout: out.stdout, stderr: out.stderr };
}

// A process whose standard output is read line by line as it comes.
function lines(args) {
  const proc = startProcess(ctl, args, env);
  proc.lines = () => proc.output.split('\n').filter(Boolean);
  return proc;
}

// Runs `tavrikctl batch` on the request lines while the caller goes on; resolves to its
// answers.
const batch = (requests) => tavrikctlBatch(requests, env);

describe('tavrikctl beside tavrik --background', () => {
  const stops = [];
  let app;

  before(async () => {
    ({ app, env } = await startBackgroundApp(stops));
  });

  after(async () => {
    for (const item of stops.reverse()) await item.stop();
  });

  it('runs every kind of command in the app, opening nothing, and prints what --direct prints', () => {
    const cases = [
      ['call', 'get_battery_state'],
      ['call', 'refresh_device_state', '{"profile":"red"}'],
      ['call', 'list_supported_devices'],
      ['call', 'set_dpi_xy', '{"profile":"direct","x":0,"y":800}'],
      ['call', 'no_such_command'],
      ['info'],
      ['dpi', '--profile', 'red'],
      ['dpi', 'set', '1200'],
      ['polling', '--json'],
      ['led', 'set', 'logo', 'rainbow'],
      ['led'],
      ['button', 'left', '--hypershift'],
      ['lift'],
      ['macro', 'list'],
      ['profile', 'list'],
      ['profile', 'export', 'red'],
      ['status'],
      ['status', '--json'],
    ];
    for (const words of cases) {
      const before = opens();
      const routed = tavrikctl(words);
      assert.equal(opens(), before, `tavrikctl ${words.join(' ')} opened the mouse`);
      const direct = tavrikctl(['--direct', ...words]);
      assert.deepEqual(routed, direct, words.join(' '));
    }
    // --device chooses the mouse as it does on the mouse itself: the app's, by node or
    // serial, goes through the app; one that matches nothing fails alike on both ways.
    const [{ path, serial }] = JSON.parse(tavrikctl(['--direct', 'list', '--json']).stdout);
    for (const device of [path, serial, `serial:${serial}`, 'serial:PM0000000000', '0099']) {
      const before = opens();
      const routed = tavrikctl(['--device', device, 'dpi']);
      assert.equal(opens(), before, `--device ${device} opened the mouse`);
      assert.deepEqual(routed, tavrikctl(['--direct', '--device', device, 'dpi']), device);
    }
    // The same through the mouse itself opens it: the count sees an open.
    const before = opens();
    tavrikctl(['--direct', 'call', 'get_battery_state']);
    assert.ok(opens() > before, 'an open of --direct is counted');
  });

  it('runs a batch, the self-test and the diagnostics in the app too', () => {
    const before = opens();
    const { path } = JSON.parse(tavrikctl(['call', 'list_supported_devices']).stdout)[0];
    const lines = [
      { command: 'connect_device', args: { path } },
      { command: 'get_led_state', args: { profile: 'direct' } },
      { command: 'set_polling_rate', args: { profile: 'direct', pollingRateMs: 4 } },
      {
        command: 'set_dpi_stages',
        args: { profile: 'direct', dpiStages: [[400, 400]], activeStage: 2 },
      },
      { command: 'set_polling_rate', args: { profile: 'direct' } },
      { command: 'list_macros' },
      'not json',
      // As it was, for the second run.
      { command: 'set_polling_rate', args: { profile: 'direct', pollingRateMs: 1 } },
    ].map((l) => (typeof l === 'string' ? l : JSON.stringify(l)));
    const input = lines.join('\n') + '\n';
    const routed = tavrikctl(['batch'], input);
    assert.equal(routed.status, 0, routed.stderr);
    const selftest = tavrikctl(['selftest', '--json']);
    assert.equal(selftest.status, 0, selftest.stderr);
    const report = JSON.parse(selftest.stdout);
    assert.ok(report.passed, selftest.stdout);
    const diagnose = tavrikctl(['diagnose']);
    assert.equal(diagnose.status, 0, diagnose.stderr);
    assert.equal(opens(), before, 'no open from tavrikctl');
    // The app's own report: its toolkit, and its session, which the bus's calls are part of.
    assert.match(diagnose.stdout, /GTK/);
    const direct = tavrikctl(['--direct', 'batch'], input);
    assert.deepEqual(routed, direct);
    // A calibration the batch started in the app is stopped when the batch ends.
    const beforeCalibration = opens();
    const calibrated = tavrikctl(['batch'], '{"command":"start_sensor_calibration"}\n');
    assert.match(calibrated.stdout, /"deviceMode":"driver"/);
    assert.equal(simState().deviceMode, NORMAL_MODE, 'the mouse back in normal mode');
    assert.equal(opens(), beforeCalibration, 'no open from tavrikctl');
  });

  it('never uses the bus with --direct, --demo or --trace', async () => {
    const traceDir = mkdtempSync(join(tmpdir(), 'tavrik-trace-'));
    const monitor = startProcess(
      'dbus-monitor',
      ['--session', `type='method_call',destination='${appId}'`],
      env,
    );
    stops.push(monitor);
    await new Promise((r) => setTimeout(r, 300));
    const mark = () => monitor.output.split('member=').length;
    const before = mark();
    for (const words of [
      ['--direct', 'call', 'get_battery_state'],
      ['--direct', 'status', '--json'],
      ['--demo', 'call', 'get_battery_state'],
      ['--demo', 'status'],
      ['--demo', 'batch'],
      // A trace records what this process says to the mouse: it says it itself.
      ['--trace', join(traceDir, 'trace.jsonl'), 'call', 'get_battery_state'],
    ]) {
      const out = tavrikctl(words, '{"command":"get_battery_state"}\n');
      assert.equal(out.status, 0, `${words.join(' ')}: ${out.stderr}`);
    }
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(mark(), before, `calls to the app:\n${monitor.output}`);
    // The monitor sees what goes to the app: a routed call is two messages to it.
    assert.equal(tavrikctl(['call', 'get_battery_state']).status, 0);
    await waitFor('the routed call seen', () => /member=Call/.test(monitor.output), 3000);
    await monitor.stop();
    rmSync(traceDir, { recursive: true, force: true });
  });

  it('prints the status for status bars, and a new line when the battery changes', async () => {
    const status = JSON.parse(tavrikctl(['status', '--json']).stdout);
    assert.deepEqual(Object.keys(status).sort(), ['class', 'percentage', 'text', 'tooltip']);
    assert.match(
      status.text,
      /^Basilisk V3 Pro · \d+ % (dis)?charging · \d+ DPI \(stage \d of \d\)$/,
    );
    assert.equal(typeof status.percentage, 'number');
    assert.match(status.tooltip, /^Razer Basilisk V3 Pro \(wireless\) on \/dev\/hidraw\d+\n/);

    const watch = lines(['status', '--json', '--watch']);
    stops.push(watch);
    await waitFor('the first line', () => watch.lines().length === 1, 5000);
    const first = JSON.parse(watch.lines()[0]);
    assert.deepEqual(first, status);
    const before = opens();
    injectFault({ device: 0, battery: first.percentage === 30 ? 31 : 30, charging: true });
    // The app reads the battery (a read by anyone, here the command line's own call).
    assert.equal(tavrikctl(['call', 'get_battery_state']).status, 0);
    await waitFor('a line for the change', () => watch.lines().length === 2, 5000);
    const second = JSON.parse(watch.lines()[1]);
    assert.equal(second.class, 'charging');
    assert.notEqual(second.percentage, first.percentage);
    assert.match(second.text, / charging · /);
    // A read that changes nothing prints nothing.
    assert.equal(tavrikctl(['call', 'get_battery_state']).status, 0);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(watch.lines().length, 2, watch.output);
    assert.equal(opens(), before, 'the watch opened nothing');
    await watch.stop();
  });

  it('feeds i3blocks the block the README shows, a new text at every change', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tavrik-i3blocks-'));
    try {
      writeFileSync(
        join(dir, 'config'),
        `[tavrik]\ncommand=${ctl} status --watch\ninterval=persist\n`,
      );
      const bar = startProcess('i3blocks', ['-c', join(dir, 'config')], env);
      stops.push(bar);
      // i3blocks writes the i3bar protocol: a header, then one array of blocks a line.
      const texts = () =>
        bar.output
          .split('\n')
          .filter((line) => line.startsWith(',['))
          .map((line) => JSON.parse(line.slice(1)).find((b) => b.name === 'tavrik')?.full_text)
          .filter(Boolean);
      const expected = tavrikctl(['status']).stdout.trim();
      await waitFor('the status in the bar', () => texts().includes(expected), 5000).catch((e) =>
        assert.fail(`${e.message}:\n${bar.output}`),
      );
      injectFault({ device: 0, battery: 200, charging: false });
      assert.equal(tavrikctl(['call', 'get_battery_state']).status, 0);
      const changed = tavrikctl(['status']).stdout.trim();
      assert.notEqual(changed, expected);
      assert.match(changed, / discharging · /);
      await waitFor('the change in the bar', () => texts().at(-1) === changed, 5000).catch((e) =>
        assert.fail(`${e.message}:\n${bar.output}`),
      );
      await bar.stop();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('reads the mouse itself with --watch --direct', async () => {
    const before = opens();
    const watch = lines(['--direct', 'status', '--watch']);
    stops.push(watch);
    await waitFor('the first line', () => watch.lines().length === 1, 5000);
    assert.match(watch.lines()[0], /^Basilisk V3 Pro · \d+ % (dis)?charging · \d+ DPI/);
    assert.ok(opens() > before, 'the mouse opened by tavrikctl');
    await watch.stop();
    assert.ok(watch.child.signalCode === null || watch.child.exitCode === 0);
  });

  it('talks to the mouse itself once the app is gone', async () => {
    const watch = lines(['status', '--watch']);
    stops.push(watch);
    await waitFor('the first line', () => watch.lines().length === 1, 5000);
    const watching = opens();
    const quit = spawnSync('gapplication', ['action', appId, 'quit'], { env, encoding: 'utf8' });
    assert.equal(quit.status, 0, quit.stderr);
    await waitFor('the app gone', () => app.exited, 10000);
    // The watch reads the mouse itself now: the same line, so none printed.
    await waitFor('the watch on the mouse itself', () => opens() > watching, 5000);
    assert.equal(watch.lines().length, 1, watch.output);
    await watch.stop();
    const before = opens();
    const out = tavrikctl(['call', 'get_battery_state']);
    assert.equal(out.status, 0, out.stderr);
    assert.ok(opens() > before, 'tavrikctl opened the mouse itself');

    // With the bus still there, a signal still reaches the self-test, which puts back what
    // it was changing (the scroll mode, its write answering busy a while) before it exits.
    const state = mkdtempSync(join(tmpdir(), 'tavrik-state-'));
    try {
      injectFault({ device: 0, command: 532, status: 1, count: 12 });
      const scrollMode = simState().profiles[0].scrollMode;
      const selftest = startProcess(ctl, ['selftest', '--write', '--yes', '--json'], {
        ...env,
        XDG_STATE_HOME: state,
      });
      stops.push(selftest);
      await waitFor(
        'the scroll mode being changed',
        () => simState().profiles[0].scrollMode !== scrollMode,
        30000,
      );
      selftest.child.kill('SIGTERM');
      const status = await new Promise((r) =>
        selftest.child.on('exit', (code, signal) => r(signal ?? code)),
      );
      assert.equal(status, 1, selftest.output);
      const report = JSON.parse(selftest.output.slice(selftest.output.indexOf('{')));
      assert.equal(report.stopped, true);
      assert.deepEqual(report.leftChanged, []);
      assert.equal(simState().profiles[0].scrollMode, scrollMode, 'the scroll mode put back');
    } finally {
      injectFault({ device: 0, clearFaults: true });
      rmSync(state, { recursive: true, force: true });
    }

    // Without a mouse a status bar still gets its record, and the failure its status.
    injectFault({ device: 0, unplug: true });
    try {
      const gone = tavrikctl(['status', '--json']);
      assert.equal(gone.status, 1);
      assert.deepEqual(JSON.parse(gone.stdout), {
        text: 'No mouse connected',
        tooltip: 'No supported Razer hidraw devices found.',
        class: 'disconnected',
      });
    } finally {
      injectFault({ device: 0, plug: true });
    }
  });
});

// The automation build's window, on a bus of its own under the application's name: one app
// session for the cases below.
describe('tavrikctl beside the window', () => {
  const session = appSessionOnBus();

  before(async () => {
    env = session.env;
    await waitForConnected(session.driver);
  });

  it('shows within a second the DPI stages tavrikctl dpi set', async () => {
    const driver = session.driver;
    const stages = () => dpiStagesShown(driver);
    await waitFor('the stages shown', async () => (await stages()).length > 0);
    assert.ok(!(await stages()).join(' ').includes('2350'));
    const before = opens();
    const out = tavrikctl(['dpi', 'stages', '450', '2350', '--active', '2']);
    assert.equal(out.status, 0, out.stderr);
    const set = Date.now();
    await waitFor(
      'the new stages shown',
      async () => (await stages()).join(' ').includes('2350x2350'),
      1000,
    ).catch(async (e) => assert.fail(`${e.message}: ${(await stages()).join(' | ')}`));
    const shown = Date.now() - set;
    assert.equal((await stages()).length, 2);
    assert.equal(opens(), before, 'tavrikctl opened nothing');
    console.log(`shown ${shown} ms after tavrikctl returned`);
  });

  it('shares the mouse with the page without a wrong answer', async () => {
    const driver = session.driver;
    const READS = 100;
    const button = (profile, name) => ({ profile, button: name, hypershift: false });
    const setKey = (profile, name, key) => ({
      command: 'set_button_mapping',
      args: {
        mapping: { ...button(profile, name), category: 'keyboard', payload: { key, modifier: [] } },
      },
    });
    const before = opens();
    const setup = await batch([setKey('red', 'left', 4), setKey('white', 'right', 5)]);
    assert.deepEqual(
      setup.filter((answer) => !('ok' in answer)),
      [],
    );
    const read = { command: 'get_button_mapping', args: button('white', 'right') };
    const fromTavrikctl = batch(Array(READS).fill(read));
    const fromPage = [];
    for (let i = 0; i < READS; i++) {
      fromPage.push(await invoke(driver, 'get_button_mapping', button('red', 'left')));
    }
    const answers = await fromTavrikctl;
    assert.equal(answers.length, READS);
    assert.deepEqual(
      fromPage.filter((a) => a.error || a.payload.key !== 4),
      [],
      'the page reads red’s left button',
    );
    assert.deepEqual(
      answers.filter((a) => !('ok' in a) || a.ok.payload.key !== 5),
      [],
      'tavrikctl reads white’s right button',
    );
    assert.equal(opens(), before, 'tavrikctl opened nothing');
  });
});
