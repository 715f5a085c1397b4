// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { signal } from '@preact/signals';

import { BasicModel } from '../../../../src/app/sections/basic/model';
import { Scope } from '../../../../src/app/sections/section';
import { MockBridge } from '../../../../src/bridge/mock';
import type { BasicSettings, DeviceState, DpiPair } from '../../../../src/bridge/records';
import { deviceState, ManualClock, pageWith } from '../../../fixtures';

// A Basic model on a mock bridge whose answers the test releases by hand.
function setup(answer: (name: string, args: Record<string, unknown>) => unknown) {
  const releases: (() => void)[] = [];
  const bridge = new MockBridge();
  for (const name of [
    'set_scroll_mode',
    'set_scroll_acceleration',
    'set_scroll_smart_reel',
    'set_polling_rate',
    'set_dpi_stages',
  ]) {
    bridge.on(
      name,
      (args) =>
        new Promise((resolve, reject) =>
          releases.push(() => {
            try {
              resolve(answer(name, args));
            } catch (error) {
              reject(error);
            }
          }),
        ),
    );
  }
  const page = pageWith(bridge, new ManualClock());
  const device = deviceState();
  page.replaceDeviceState(device);
  const model = new BasicModel({
    page,
    device,
    selectedProfile: signal('red'),
    scope: new Scope(new ManualClock().schedule),
    longLived: (key) => key.create(),
  });
  const release = async () => {
    releases.shift()?.();
    await new Promise((resolve) => setImmediate(resolve));
  };
  return { bridge, page, model, release };
}

const withBasic = (changes: Partial<BasicSettings>): DeviceState => ({
  ...deviceState('red'),
  basic: { ...deviceState('red').basic, ...changes },
});

describe('Basic model', () => {
  it('sends each control with the selected profile through the write helper', async () => {
    const { bridge, page, model, release } = setup(() => withBasic({}));
    const statuses: string[] = [];
    page.status.subscribe((s) => s && statuses.push(s));
    void model.setWheelFreespin(false);
    void model.setWheelFreespin(true);
    void model.setAcceleration(true);
    void model.setSmartReel(false);
    void model.setPollingRate(16);
    for (let i = 0; i < 5; i++) await release();
    assert.deepEqual(bridge.calls, [
      { name: 'set_scroll_mode', args: { profile: 'red', mode: 'tactile' } },
      { name: 'set_scroll_mode', args: { profile: 'red', mode: 'freespin' } },
      { name: 'set_scroll_acceleration', args: { profile: 'red', enabled: true } },
      { name: 'set_scroll_smart_reel', args: { profile: 'red', enabled: false } },
      { name: 'set_polling_rate', args: { profile: 'red', pollingRateMs: 16 } },
    ]);
    assert.equal(statuses[0], 'Writing setting to device...');
    assert.equal(statuses.at(-1), 'Setting applied.');
    assert.equal(page.deviceState.value?.basic.profile, 'red');
  });

  it('takes no second stage edit while one is on its way, and re-renders when it fails', async () => {
    let fail = true;
    const { bridge, page, model, release } = setup((_name, args) => {
      if (fail) throw 'All DPI stages must be between 100 and 25600';
      return withBasic({ dpiStages: args.dpiStages as DpiPair[] });
    });
    const renders = model.settled.value;
    const first = model.commitDpi(1, '30000');
    assert.equal(model.stageWriting.value, true);
    void model.add();
    void model.remove(2);
    await release();
    await first;
    assert.deepEqual(bridge.calls, [
      {
        name: 'set_dpi_stages',
        args: {
          profile: 'red',
          dpiStages: [
            [30000, 30000],
            [1600, 1600],
          ],
          activeStage: 2,
        },
      },
    ]);
    assert.equal(page.status.value, 'All DPI stages must be between 100 and 25600');
    assert.equal(model.stageWriting.value, false);
    assert.equal(model.settled.value, renders + 1);

    fail = false;
    const added = model.add();
    await release();
    await added;
    assert.deepEqual(bridge.calls[1]?.args, {
      profile: 'red',
      dpiStages: [
        [800, 800],
        [1600, 1600],
        [2000, 2000],
      ],
      activeStage: 3,
    });
    assert.equal(page.deviceState.value?.basic.dpiStages.length, 3);
  });
});
