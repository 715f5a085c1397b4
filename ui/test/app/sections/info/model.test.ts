import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { InfoModel } from '../../../../src/app/sections/info/model';
import { Shell } from '../../../../src/app/shell/shell';
import { MockBridge } from '../../../../src/bridge/mock';
import type { InfoState } from '../../../../src/bridge/records';
import { deviceState, ManualClock, pageWith } from '../../../fixtures';
import { recordStatuses, settle } from '../../../section_fixtures';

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
    assert.deepEqual(bridge.names(), ['get_info_state', 'get_debug_logs']);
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
