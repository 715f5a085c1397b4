// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { RESULT_DECODERS, type CommandName } from '../../src/bridge/commands';
import { decodeProfileConfigBundle } from '../../src/bridge/records';
import { deviceState, summary } from '../fixtures';

const region = {
  region: 'wheel',
  effect: 'static',
  mode: 0,
  speed: 0,
  colors: [[105, 230, 162]],
  brightness: 255,
};
const mapping = {
  profile: 'direct',
  button: 'left',
  hypershift: false,
  category: 'mouse',
  payload: { double_click: false, fn: 'left' },
};
const bundle = {
  basic: deviceState().basic,
  buttonMappings: [mapping],
  led: { profile: 'direct', regions: [region] },
  profileInfoHex: '00ff',
};
const sensor = {
  liftMode: 'sym_1',
  sensorEnabled: true,
  deviceMode: 'normal',
  retrievedCalib: [48, 13, 0, 2, 0, 0, 0, 0],
  paramA: [36, 0, 19, 8, 19, 5, 15, 10],
  paramB: [],
};
const info = {
  flashTotal: 0xffffffff,
  flashFree: 1024,
  flashRecycled: 0,
  macroCount: 3,
  batteryPercent: null,
  batteryCharging: null,
};

const finding = {
  id: 'access',
  check: 'The node opens for reading and writing',
  verdict: 'fail',
  detail: 'Permission denied',
  fix: 'sudo install -m 0644 ...',
  node: '/dev/hidraw3',
};
const selfTest = {
  passed: false,
  write: true,
  stopped: false,
  profile: 'direct',
  backupPath: '/root/.local/state/tavrik/selftest-backup-20250101T120000Z.json',
  restoreCommand: 'tavrikctl --device /dev/hidraw3 selftest --restore x',
  checks: [
    {
      capability: 'DPI stages',
      command: 'set_dpi_stages',
      args: { profile: 'direct', dpiStages: [[800, 800]], activeStage: 1 },
      verdict: 'unsupported',
      timeMs: 48,
      detail: 'The mouse says so',
    },
  ],
  leftChanged: [{ what: 'Polling rate: 500 Hz, was 1000 Hz', fix: 'tavrikctl call ...' }],
};

const without = (record: object, key: string) =>
  Object.fromEntries(Object.entries(record).filter(([k]) => k !== key));

// Answers as the backend sends them, and what the page makes of them. Extra keys are
// ignored; null optional strings of a macro become absent fields.
const good: [CommandName, unknown, unknown][] = [
  ['list_supported_devices', [summary(), summary({ serial: 'S1' })], undefined],
  ['connect_device', { ...deviceState(), extra: 1 }, deviceState()],
  ['get_info_state', info, undefined],
  ['get_battery_state', { percent: 15, charging: true }, undefined],
  ['get_led_state', { profile: 'red', regions: [region, { ...region, colors: [] }] }, undefined],
  ['get_sensor_state', sensor, undefined],
  ['get_button_mapping', mapping, undefined],
  [
    'set_button_mapping',
    { ...mapping, category: 'custom', payload: { fn_class: 0, fn_value: [1, 2], x: null } },
    undefined,
  ],
  [
    'get_macro_definition',
    {
      macroId: 0x2a,
      macroInfoHex: null,
      operations: [{ category: 'mouse_wheel', payload: { value: -1 } }],
    },
    { macroId: 0x2a, operations: [{ category: 'mouse_wheel', payload: { value: -1 } }] },
  ],
  ['list_macros', [1, 0xffff], undefined],
  ['export_profile_config', bundle, undefined],
  ['export_profile_config', without(bundle, 'profileInfoHex'), { ...bundle, profileInfoHex: null }],
  ['get_debug_logs', [{ timestampMs: 1718000000000, level: 'rx', message: 'ok' }], undefined],
  ['clear_debug_logs', null, undefined],
  ['send_raw_command', new Array(80).fill(0), undefined],
  ['check_setup', [finding, { ...finding, verdict: 'ok', fix: null, node: null }], undefined],
  ['run_self_test', selfTest, undefined],
  ['restore_self_test_backup', { ...selfTest, backupPath: null, restoreCommand: null }, undefined],
  ['get_diagnostics', { text: 'tavrik 0.1.0\n', fileName: 'tavrik-diagnostics.txt' }, undefined],
  ['get_desktop_settings', { notifications: true, runInBackground: false }, undefined],
  [
    'get_desktop_settings',
    {
      notifications: true,
      runInBackground: false,
      problem: 'Key file does not start with a group',
    },
    undefined,
  ],
  ['set_desktop_settings', { notifications: false, runInBackground: true }, undefined],
];

// Answers that do not fit, and the error naming where.
const bad: [CommandName, unknown, string][] = [
  ['list_supported_devices', {}, 'Expected a list at the result'],
  [
    'list_supported_devices',
    [{ ...summary(), productId: 70000 }],
    "Expected an integer 0-65535 at '[0].productId'",
  ],
  ['connect_device', 'connected', 'Expected an object at the result'],
  ['connect_device', { ...deviceState(), firmware: 3 }, "Expected text at 'firmware'"],
  [
    'set_dpi_stages',
    { ...deviceState(), basic: { ...deviceState().basic, dpiStages: [[800]] } },
    "Expected a list of 2 numbers at 'basic.dpiStages[0]'",
  ],
  ['get_info_state', without(info, 'macroCount'), "Expected an integer 0-65535 at 'macroCount'"],
  ['get_battery_state', { percent: 1.5, charging: null }, "Expected an integer 0-255 at 'percent'"],
  [
    'set_led_effect',
    { profile: 'red', regions: [{ ...region, colors: [[1, 2]] }] },
    "Expected a list of 3 numbers at 'regions[0].colors[0]'",
  ],
  [
    'set_led_brightness',
    { profile: 'red', regions: [{ ...region, brightness: -1 }] },
    "Expected an integer 0-255 at 'regions[0].brightness'",
  ],
  [
    'set_sensor_params',
    { ...sensor, sensorEnabled: 'yes' },
    "Expected true or false at 'sensorEnabled'",
  ],
  ['get_button_mapping', without(mapping, 'payload'), "Expected a JSON value at 'payload'"],
  ['list_macros', [70000], "Expected an integer 0-65535 at '[0]'"],
  [
    'get_macro_definition',
    { macroId: 1, operations: [{ payload: {} }] },
    "Expected text at 'operations[0].category'",
  ],
  ['export_profile_config', without(bundle, 'led'), "Expected an object at 'led'"],
  [
    'get_debug_logs',
    [{ timestampMs: -1, level: 'rx', message: '' }],
    `Expected an integer 0-${Number.MAX_SAFE_INTEGER} at '[0].timestampMs'`,
  ],
  ['clear_debug_logs', {}, 'Expected null at the result'],
  ['send_raw_command', [256], "Expected an integer 0-255 at '[0]'"],
  ['check_setup', [{ ...finding, fix: 1 }], "Expected text at '[0].fix'"],
  [
    'run_self_test',
    { ...selfTest, checks: [{ ...selfTest.checks[0], timeMs: -1 }] },
    `Expected an integer 0-${Number.MAX_SAFE_INTEGER} at 'checks[0].timeMs'`,
  ],
  ['run_self_test', without(selfTest, 'leftChanged'), "Expected a list at 'leftChanged'"],
  ['get_diagnostics', { text: 'x' }, "Expected text at 'fileName'"],
  [
    'get_desktop_settings',
    { notifications: 1, runInBackground: false },
    "Expected true or false at 'notifications'",
  ],
  ['set_desktop_settings', { notifications: true }, "Expected true or false at 'runInBackground'"],
];

describe('result decoders', () => {
  for (const [name, answer, decoded] of good) {
    it(`read a good answer of ${name}`, () => {
      assert.deepEqual(RESULT_DECODERS[name](answer), decoded === undefined ? answer : decoded);
    });
  }
  for (const [name, answer, error] of bad) {
    it(`refuse ${error} of ${name}`, () => {
      assert.throws(() => RESULT_DECODERS[name](answer), { name: 'DecodeError', message: error });
    });
  }

  it('name the offending key of a pasted bundle', () => {
    const pasted = { ...bundle, buttonMappings: [{ ...mapping, hypershift: 'no' }] };
    assert.throws(() => decodeProfileConfigBundle(pasted), {
      message: "Expected true or false at 'buttonMappings[0].hypershift'",
    });
  });
});
