// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { signal } from '@preact/signals';

import {
  defineSection,
  longLived,
  type SectionContext,
  type SectionEntry,
} from '../../../src/app/sections/section';
import { Shell } from '../../../src/app/shell/shell';
import { MockBridge } from '../../../src/bridge/mock';
import { deviceState, ManualClock, pageWith } from '../../fixtures';

// A section that loads when opened and polls the battery every 30 s, like the Info section.
class PollingModel {
  static built: PollingModel[] = [];
  readonly percent = signal<number | null>(null);
  constructor(readonly ctx: SectionContext) {
    PollingModel.built.push(this);
    ctx.scope.every(30000, () => void this.poll());
  }
  open() {
    return this.ctx.page.run({
      progress: 'Loading poll settings...',
      call: (flow) => flow.call('get_info_state'),
      success: 'Poll settings loaded.',
    });
  }
  poll() {
    return this.ctx.page.run({
      quiet: true,
      call: (flow) => flow.call('get_battery_state'),
      onOk: (battery) => (this.percent.value = battery.percent),
    });
  }
}

const VIEW_KEY = longLived('test-view', () => ({}));
let viewsMade = 0;
const counted = longLived('counted', () => ++viewsMade);

const TEST_SECTIONS: SectionEntry[] = [
  {
    key: 'poll',
    label: 'Poll',
    section: defineSection(
      (ctx) => new PollingModel(ctx),
      () => null,
    ),
  },
  {
    key: 'keeper',
    label: 'Keeper',
    section: defineSection(
      (ctx) => ({ view: ctx.longLived(VIEW_KEY), n: ctx.longLived(counted) }),
      () => null,
    ),
  },
];

function setup() {
  PollingModel.built = [];
  const clock = new ManualClock();
  let battery = 80;
  const bridge = new MockBridge()
    .on('connect_device', () => deviceState())
    .on('set_polling_rate', (args) => ({
      ...deviceState(),
      basic: { ...deviceState().basic, pollingRateMs: args.pollingRateMs },
    }))
    .on('get_info_state', () => ({
      flashTotal: 1,
      flashFree: 1,
      flashRecycled: 0,
      macroCount: 0,
      batteryPercent: 80,
      batteryCharging: false,
    }))
    .on('get_battery_state', () => ({ percent: battery--, charging: false }));
  const shell = new Shell(pageWith(bridge, clock), TEST_SECTIONS);
  const statuses: string[] = [];
  shell.page.status.subscribe((s) => s && statuses.push(s));
  const polls = () => bridge.names().filter((n) => n === 'get_battery_state').length;
  return { shell, clock, bridge, statuses, polls };
}

describe('section builds', () => {
  it('open after the flow that made them, and are made afresh on every state replacement', async () => {
    const { shell, statuses } = setup();
    shell.activeSection.value = 'poll';
    assert.equal(shell.shown.peek(), null, 'nothing is built without a device state');
    shell.selectedPath.value = '/dev/hidraw3';
    await shell.connect();
    await shell.shown.value?.opened;
    assert.deepEqual(statuses, [
      'Connecting to /dev/hidraw3...',
      'Connected to Razer Basilisk V3 Pro (wireless).',
      'Loading poll settings...',
      'Poll settings loaded.',
    ]);
    assert.equal(shell.page.busy.value, false);
    const first = shell.shown.value;
    assert.deepEqual(PollingModel.built.length, 1);

    await shell.page.writeSetting('set_polling_rate', { profile: 'direct', pollingRateMs: 8 });
    assert.equal(PollingModel.built.length, 2);
    assert.equal(first?.scope.disposed, true);
    assert.notEqual(shell.shown.value?.id, first?.id);
    assert.equal(PollingModel.built[1]?.ctx.device.basic.pollingRateMs, 8);
    assert.equal(shell.shown.value?.build?.model, PollingModel.built[1]);
  });

  it('stop their timers when the section is rebuilt or left', async () => {
    const { shell, clock, polls } = setup();
    shell.activeSection.value = 'poll';
    shell.page.replaceDeviceState(deviceState());
    clock.advance(30000);
    assert.equal(polls(), 1);
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(PollingModel.built[0]?.percent.value, 80);

    clock.advance(15000);
    shell.page.replaceDeviceState(deviceState('red'));
    clock.advance(15000);
    assert.equal(polls(), 1, 'the old build polls no more; the new one waits its 30 s');
    clock.advance(15000);
    assert.equal(polls(), 2);

    shell.activeSection.value = 'keeper';
    clock.advance(120000);
    assert.equal(polls(), 2);
    assert.equal(clock.pending, 0);
  });

  it('share one long-lived object across rebuilds', () => {
    const { shell } = setup();
    shell.activeSection.value = 'keeper';
    shell.page.replaceDeviceState(deviceState());
    const first = shell.shown.value?.build?.model as { view: object; n: number };
    shell.page.replaceDeviceState(deviceState());
    const second = shell.shown.value?.build?.model as { view: object; n: number };
    assert.notEqual(first, second);
    assert.equal(first.view, second.view);
    assert.equal(second.n, first.n);
    assert.equal(shell.longLived(counted), first.n);
  });

  it('show no build for a key that names no section', () => {
    const { shell } = setup();
    shell.page.replaceDeviceState(deviceState());
    shell.activeSection.value = 'nowhere';
    assert.equal(shell.shown.value?.key, 'nowhere');
    assert.equal(shell.shown.value?.build, null);
  });
});
