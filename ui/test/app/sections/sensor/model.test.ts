// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { signal } from '@preact/signals';

import { Scope } from '../../../../src/app/sections/section';
import { SensorModel } from '../../../../src/app/sections/sensor/model';
import { MockBridge } from '../../../../src/bridge/mock';
import type { SensorState } from '../../../../src/bridge/records';
import { deviceState, ManualClock, pageWith } from '../../../fixtures';

function sensorState(overrides: Partial<SensorState> = {}): SensorState {
  return {
    liftMode: 'sym_2',
    sensorEnabled: false,
    deviceMode: 'normal',
    retrievedCalib: [48, 13, 0, 2, 13, 5, 15, 10],
    paramA: [48, 13, 0, 2, 13, 5, 15, 10],
    paramB: [],
    ...overrides,
  };
}

function setup(bridge: MockBridge) {
  const page = pageWith(bridge, new ManualClock());
  const scope = new Scope(new ManualClock().schedule);
  const model = new SensorModel({
    page,
    device: deviceState(),
    selectedProfile: signal('direct'),
    scope,
    longLived: (key) => key.create(),
  });
  return { page, model, scope };
}

describe('Sensor model', () => {
  it('shows the derived blocks once loaded, and follows the sliders and the flag', async () => {
    const bridge = new MockBridge().on('get_sensor_state', () => sensorState());
    const { page, model, scope } = setup(bridge);
    const statuses: string[] = [];
    page.status.subscribe((s) => s && statuses.push(s));
    await model.open();
    assert.deepEqual(statuses, ['Loading sensor settings...', 'Sensor settings loaded.']);
    assert.deepEqual(model.paramA.value, [36, 0, 19, 8, 19, 5, 15, 10]);
    assert.deepEqual(model.paramB.value, []);

    model.setLift('7');
    model.setLand('2');
    assert.deepEqual(model.paramB.value, [], 'the land level counts only when asymmetric');
    model.setAsymmetric(true);
    assert.deepEqual(model.paramA.value, [24, 56, 25, 136, 25, 0, 14, 8]);
    assert.deepEqual(model.paramB.value, [44, 0, 15, 15, 13]);
    model.setAsymmetric(false);
    assert.deepEqual(model.paramB.value, []);

    // Typed blocks stand until something the derivation follows changes.
    model.editParamA('[1,2,3]');
    model.editParamA('12');
    model.editParamB('[9, 9]');
    assert.deepEqual(model.paramA.value, [1, 2, 3]);
    assert.deepEqual(model.paramB.value, [9, 9]);
    model.editCalib('[40,10,0]');
    assert.deepEqual(model.sensor.value?.retrievedCalib, [40, 10, 0]);
    assert.deepEqual(model.paramA.value, [1, 2, 3], 'fewer than 4 values derive nothing');
    model.editCalib('[40,10,0');
    assert.deepEqual(model.sensor.value?.retrievedCalib, [40, 10, 0]);
    model.useStandardCalib();
    assert.deepEqual(model.paramA.value, [24, 56, 25, 8, 25, 0, 14, 8]);
    assert.deepEqual(model.paramB.value, []);

    scope.dispose();
    model.setLift('1');
    assert.deepEqual(model.paramA.value, [24, 56, 25, 8, 25, 0, 14, 8], 'ends with its build');
  });

  it('sends the shown blocks, and keeps everything but the status when a command fails', async () => {
    const bridge = new MockBridge()
      .on('get_sensor_state', () => sensorState({ retrievedCalib: [48, 13, 0] }))
      .on('set_sensor_params', (args) => {
        if ((args.paramA as number[]).length !== 8) {
          throw 'Sensor config A must contain exactly 8 bytes';
        }
        return sensorState({ retrievedCalib: [48, 13, 0], paramA: args.paramA as number[] });
      })
      .on('start_sensor_calibration', () => {
        throw 'Device state lock was poisoned';
      });
    const { page, model } = setup(bridge);
    await model.open();
    // No derivation applies: the blocks are the ones the device reported.
    assert.deepEqual(model.paramA.value, [48, 13, 0, 2, 13, 5, 15, 10]);
    model.editParamA('[1,2,3]');
    await model.setParams();
    assert.equal(page.status.value, 'Sensor config A must contain exactly 8 bytes');
    assert.deepEqual(model.paramA.value, [1, 2, 3]);
    const loaded = model.sensor.value;
    await model.startCalibration();
    assert.equal(page.status.value, 'Device state lock was poisoned');
    assert.equal(model.sensor.value, loaded);
    assert.equal(page.busy.value, false);

    model.editParamA('[8,7,6,5,4,3,2,1]');
    await model.setParams();
    assert.equal(page.status.value, 'Sensor parameters applied.');
    assert.deepEqual(bridge.calls.filter((c) => c.name === 'set_sensor_params').at(-1)?.args, {
      paramA: [8, 7, 6, 5, 4, 3, 2, 1],
      paramB: [],
    });
    assert.deepEqual(model.paramA.value, [8, 7, 6, 5, 4, 3, 2, 1]);
  });

  it('runs each command with its texts and takes its answer', async () => {
    const answers: Record<string, SensorState> = {
      set_sensor_lift_mode: sensorState({ liftMode: 'calib2', paramB: [1, 2, 3, 4, 5] }),
      start_sensor_calibration: sensorState({ liftMode: 'calib1', deviceMode: 'driver' }),
      stop_sensor_calibration: sensorState({ liftMode: 'calib1' }),
    };
    const bridge = new MockBridge();
    for (const [name, state] of Object.entries(answers)) bridge.on(name, () => state);
    const { page, model } = setup(bridge);
    const statuses: string[] = [];
    page.status.subscribe((s) => s && statuses.push(s));
    await model.setLiftMode('calib2');
    assert.equal(model.sensor.value?.liftMode, 'calib2');
    await model.startCalibration();
    assert.equal(model.sensor.value?.deviceMode, 'driver');
    await model.stopCalibration();
    assert.deepEqual(bridge.calls, [
      { name: 'set_sensor_lift_mode', args: { liftMode: 'calib2' } },
      { name: 'start_sensor_calibration', args: {} },
      { name: 'stop_sensor_calibration', args: {} },
    ]);
    assert.deepEqual(statuses, [
      'Writing sensor lift mode...',
      'Sensor lift mode applied.',
      'Starting sensor calibration...',
      'Sensor calibration started.',
      'Stopping sensor calibration...',
      'Sensor calibration stopped.',
    ]);
  });
});
