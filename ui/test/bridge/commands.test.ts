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
