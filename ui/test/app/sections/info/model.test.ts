// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { InfoModel } from '../../../../src/app/sections/info/model';
import { Shell } from '../../../../src/app/shell/shell';
import { MockBridge } from '../../../../src/bridge/mock';
import type { InfoState } from '../../../../src/bridge/records';
import { deviceState, ManualClock, pageWith } from '../../../fixtures';
import { MockFileDialogs, recordStatuses, sectionContext, settle } from '../../../section_fixtures';

const INFO: InfoState = {
  flashTotal: 1000,
  flashFree: 600,
  flashRecycled: 100,
  macroCount: 2,
  batteryPercent: 80,
  batteryCharging: false,
};

// The Info section shown by a shell on a mock bridge.
async function setup(overrides: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const clock = new ManualClock();
  let battery = 50;
  const bridge = new MockBridge()
    .on('get_info_state', () => INFO)
    .on('get_battery_state', () => ({ percent: battery--, charging: true }))
    .on('get_debug_logs', () => [{ timestampMs: 0, level: 'tx', message: 'hello' }])
    .on('clear_debug_logs', () => null)
    .on('reset_flash', () => ({ ...INFO, flashFree: 1000, flashRecycled: 0, macroCount: 0 }))
    .on('send_raw_command', () => new Array(80).fill(0));
  for (const [name, handler] of Object.entries(overrides)) bridge.on(name, handler);
  const page = pageWith(bridge, clock);
  const statuses = recordStatuses(page);
  const busy: boolean[] = [];
  page.busy.subscribe((b) => b && busy.push(b));
  const shell = new Shell(page);
  shell.activeSection.value = 'info';
  page.replaceDeviceState(deviceState());
  await shell.shown.value?.opened;
  const model = () => shell.shown.value?.build?.model as InfoModel;
  const polls = () => bridge.names().filter((n) => n === 'get_battery_state').length;
  return { bridge, page, shell, clock, model, statuses, busy, polls };
}

describe('Info section', () => {
  it('loads the info state and the log when opened, quietly', async () => {
    const { bridge, model, statuses, busy } = await setup();
    assert.deepEqual(bridge.names(), ['get_info_state', 'get_debug_logs', 'get_desktop_settings']);
    assert.deepEqual(model().info.value, INFO);
    assert.equal(model().log.value.length, 1);
    assert.deepEqual([statuses, busy], [[], []]);
  });

  it('ignores failed loads', async () => {
    const fail = () => {
      throw 'No device is connected';
    };
    const { model, statuses } = await setup({ get_info_state: fail, get_debug_logs: fail });
    assert.equal(model().info.value, null);
    assert.deepEqual(model().log.value, []);
    assert.deepEqual(statuses, []);
  });

  it('polls the battery every 30 s into the info state, and stops when rebuilt or left', async () => {
    const { shell, page, clock, model, polls, statuses } = await setup();
    clock.advance(29_999);
    assert.equal(polls(), 0);
    clock.advance(1);
    await settle();
    assert.deepEqual(model().info.value, { ...INFO, batteryPercent: 50, batteryCharging: true });
    clock.advance(30_000);
    await settle();
    assert.equal(model().info.value?.batteryPercent, 49);

    clock.advance(10_000);
    page.replaceDeviceState(deviceState('red'));
    await shell.shown.value?.opened;
    clock.advance(20_000);
    assert.equal(polls(), 2, 'the rebuilt section starts its own 30 s');
    clock.advance(10_000);
    assert.equal(polls(), 3);

    shell.activeSection.value = 'basic';
    clock.advance(300_000);
    assert.equal(polls(), 3);
    assert.deepEqual(
      statuses.filter((s) => !s.startsWith('Loading')),
      [],
    );
  });

  it('keeps what it shows when a poll fails or before any info state', async () => {
    const { clock, model, bridge } = await setup();
    bridge.on('get_battery_state', () => {
      throw 'Timed out';
    });
    clock.advance(30_000);
    await settle();
    assert.deepEqual(model().info.value, INFO);
    model().info.value = null;
    bridge.on('get_battery_state', () => ({ percent: 1, charging: false }));
    clock.advance(30_000);
    await settle();
    assert.equal(model().info.value, null);
  });

  it('resets the flash on the second press only; a failure stays armed; a rebuild disarms', async () => {
    const { model, bridge, page, shell } = await setup();
    await model().resetFlash();
    assert.equal(model().resetArmed.value, true);
    assert.equal(bridge.names().includes('reset_flash'), false);
    await model().resetFlash();
    assert.equal(model().resetArmed.value, false);
    assert.equal(model().info.value?.macroCount, 0);

    bridge.on('reset_flash', () => {
      throw 'Resetting macro flash took too long';
    });
    await model().resetFlash();
    await model().resetFlash();
    assert.equal(model().resetArmed.value, true);
    assert.equal(model().info.value?.macroCount, 0);

    page.replaceDeviceState(deviceState());
    await shell.shown.value?.opened;
    assert.equal(model().resetArmed.value, false);
  });

  const sends: [string, string, number | null, number[]][] = [
    ['0x0082', '00 00', 0x82, [0, 0]],
    ['82', '', 0x82, []],
    ['0x0x82', '', 0x82, []],
    ['0x+82', '', 0x82, []],
    ['0x0084', '0x10, 2:  zz , 300 ff', 0x84, [0x10, 2, 0xff]],
    [' 0x82', '', null, []],
    ['0X82', '', null, []],
    ['+0x82', '', null, []],
    ['10000', '', null, []],
  ];
  for (const [command, args, code, bytes] of sends) {
    it(`sends ${JSON.stringify(command)} ${JSON.stringify(args)}`, async () => {
      const { model, bridge } = await setup();
      model().commandText.value = command;
      model().argumentText.value = args;
      await model().send();
      const sent = bridge.calls.filter((c) => c.name === 'send_raw_command');
      if (code === null) {
        assert.deepEqual(sent, []);
        assert.equal(model().responseText.value, 'Invalid command');
      } else {
        assert.deepEqual(sent, [
          { name: 'send_raw_command', args: { command: code, args: bytes } },
        ]);
        assert.equal(model().responseText.value, new Array(80).fill('00').join(' '));
      }
    });
  }

  it('shows a failed raw report in its response only', async () => {
    const { model, statuses } = await setup({
      send_raw_command: () => {
        throw 'Razer reports support at most 80 argument bytes';
      },
    });
    await model().send();
    assert.equal(model().responseText.value, 'Razer reports support at most 80 argument bytes');
    assert.deepEqual(statuses, []);
  });

  it('clears the log, then reads it again', async () => {
    const { model, bridge } = await setup();
    bridge.on('get_debug_logs', () => []);
    await model().clearLog();
    assert.deepEqual(bridge.names().slice(-2), ['clear_debug_logs', 'get_debug_logs']);
    assert.deepEqual(model().log.value, []);
  });
});

describe('Info section: self-test and diagnostics', () => {
  const REPORT = {
    passed: true,
    write: false,
    stopped: false,
    profile: null,
    backupPath: null,
    restoreCommand: null,
    checks: [
      {
        capability: 'Serial',
        command: 'refresh_device_state',
        args: {},
        verdict: 'ok',
        timeMs: 3,
        detail: 'x',
      },
    ],
    leftChanged: [],
  };
  const WRITTEN = {
    ...REPORT,
    write: true,
    passed: false,
    profile: 'direct',
    backupPath: '/home/u/.local/state/tavrik/selftest-backup-1.json',
    restoreCommand: 'tavrikctl selftest --restore x',
    leftChanged: [{ what: 'DPI stages', fix: 'tavrikctl call set_dpi_stages ...' }],
  };

  it('runs the read pass under the busy flag, says what runs, and keeps the report', async () => {
    const { model, bridge, page, statuses } = await setup({ run_self_test: () => REPORT });
    const running: (string | null)[] = [];
    model().running.subscribe((r) => running.push(r));
    const busy: boolean[] = [];
    page.busy.subscribe((b) => busy.push(b));
    await model().runSelfTest();
    assert.deepEqual(bridge.calls.at(-1), { name: 'run_self_test', args: { write: false } });
    assert.deepEqual(model().selfTest.value, { kind: 'read', report: REPORT });
    assert.deepEqual(running, [null, 'read', null]);
    assert.deepEqual(busy, [false, true, false]);
    assert.deepEqual(statuses, ['Running the self-test...', 'Self-test passed: 1 check ok.']);
  });

  it('runs the write test on the second press only, within five seconds', async () => {
    const { model, bridge, clock } = await setup({ run_self_test: () => WRITTEN });
    const writes = () => bridge.calls.filter((c) => c.name === 'run_self_test');
    await model().writeTest();
    assert.equal(model().writeConfirm.armed.value, true);
    clock.advance(5000);
    assert.equal(model().writeConfirm.armed.value, false);
    await model().writeTest();
    assert.deepEqual(writes(), []);

    await model().writeTest();
    assert.deepEqual(writes(), [{ name: 'run_self_test', args: { write: true } }]);
    assert.equal(model().writeConfirm.armed.value, false);
    assert.equal(model().selfTest.value?.kind, 'write');

    // What was left changed is put back from the backup the pass wrote.
    bridge.on('restore_self_test_backup', () => ({ ...WRITTEN, passed: true, leftChanged: [] }));
    await model().restoreBackup();
    assert.deepEqual(bridge.calls.at(-1), {
      name: 'restore_self_test_backup',
      args: { path: WRITTEN.backupPath },
    });
    assert.equal(model().selfTest.value?.kind, 'restore');
  });

  it('shows a failed self-test as its error and keeps the last report', async () => {
    const { model, bridge, statuses } = await setup({ run_self_test: () => REPORT });
    await model().runSelfTest();
    bridge.on('run_self_test', () => {
      throw 'No device is connected';
    });
    await model().runSelfTest();
    assert.equal(statuses.at(-1), 'No device is connected');
    assert.deepEqual(model().selfTest.value?.report, REPORT);
    assert.equal(model().running.value, null);
  });

  it('saves the diagnostics report under its suggested name, with the serial only when asked', async () => {
    const bridge = new MockBridge().on('get_diagnostics', (args) => ({
      text: `report ${String(args['keepSerial'])}`,
      fileName: 'tavrik-diagnostics-20250101-120000.txt',
    }));
    const page = pageWith(bridge);
    const statuses = recordStatuses(page);
    const files = new MockFileDialogs();
    files.answers.push({ name: 'tavrik-diagnostics-20250101-120000.txt' }, null);
    const info = new InfoModel(sectionContext(page, { files }));
    await info.saveDiagnostics();
    info.keepSerial.value = true;
    await info.saveDiagnostics();
    assert.deepEqual(
      bridge.calls.map((c) => c.args),
      [
        { keepSerial: false, extraLines: [] },
        { keepSerial: true, extraLines: [] },
      ],
    );
    assert.deepEqual(files.asked, [
      { kind: 'save', name: 'tavrik-diagnostics-20250101-120000.txt', text: 'report false' },
      { kind: 'save', name: 'tavrik-diagnostics-20250101-120000.txt', text: 'report true' },
    ]);
    assert.equal(statuses.at(-1), 'Gathering diagnostics...', 'a cancelled dialog says nothing');
    assert.ok(statuses.includes('Saved tavrik-diagnostics-20250101-120000.txt.'));

    bridge.on('get_diagnostics', () => {
      throw 'Could not read /etc/os-release';
    });
    await info.saveDiagnostics();
    assert.equal(files.asked.length, 2, 'no dialog for a report that failed');
    assert.equal(statuses.at(-1), 'Could not read /etc/os-release');
  });
});
