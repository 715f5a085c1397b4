// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import type { JsonValue } from '../../../../src/bridge/records';
import { mappingSummary } from '../../../../src/app/sections/button/summary';

const mapping = (category: string, payload: JsonValue) => ({
  profile: 'direct',
  button: 'forward',
  hypershift: false,
  category,
  payload,
});

describe('button summaries', () => {
  it('say what each category of action does, from the editors’ tables', () => {
    const cases: [string, JsonValue, string][] = [
      ['disabled', {}, ''],
      ['mouse', { fn: 'wheel_up', double_click: false, turbo: null }, 'Wheel up'],
      ['mouse', { fn: 'left', double_click: true, turbo: 80 }, 'Left double click, turbo 80 ms'],
      // Modifiers in bit order whatever order the payload lists them in; letters upper-case.
      ['keyboard', { key: 23, modifier: ['left_control'], turbo: null }, 'Ctrl+T'],
      ['keyboard', { key: 4, modifier: ['right_alt', 'left_shift'] }, 'Shift+Right Alt+A'],
      ['keyboard', { key: 0x68, modifier: [] }, 'F13'],
      ['keyboard', { key: 0x4f, modifier: [] }, 'Right Arrow'],
      // Keys without an editor name take their usage's first legend, else their code.
      ['keyboard', { key: 0x1e, modifier: ['left_gui'] }, 'Super+1'],
      ['keyboard', { key: 0xf0, modifier: [] }, '0xf0'],
      ['macro', { macro_id: 1, mode: 'macro_fixed', times: 3 }, 'Macro 0x0001, 3 times'],
      ['macro', { macro_id: 0x2a, mode: 'macro_fixed', times: 1 }, 'Macro 0x002a, once'],
      ['macro', { macro_id: 2, mode: 'macro_hold' }, 'Macro 0x0002 while held'],
      ['dpi_switch', { fn: 'next' }, 'Next DPI stage'],
      ['dpi_switch', { fn: 'prev_loop' }, 'Previous DPI stage, looping'],
      ['dpi_switch', { fn: 'fixed', stage: 3 }, 'DPI stage 3'],
      ['dpi_switch', { fn: 'aim', dpi: [400, 400] }, 'Aim at 400x400 DPI'],
      ['profile_switch', { fn: 'fixed', profile: 'red' }, 'Profile red'],
      ['profile_switch', { fn: 'next_loop', profile: 'white' }, 'Next profile, looping'],
      ['system', { fn: ['sleep', 'wake_up'] }, 'Sleep, Wake up'],
      ['consumer', { fn: 0xe9 }, 'Volume up'],
      ['consumer', { fn: 0x1234 }, 'Consumer 0x1234'],
      ['custom', { fn_class: 5, fn_value: [1, 0x90] }, 'Class 0x05: 01 90'],
      ['hypershift_toggle', { fn: 1 }, ''],
      // A payload that is not an object, or an unknown category, says nothing odd.
      ['keyboard', null, '0x00'],
      ['launch_rocket', { fn: 1 }, ''],
    ];
    for (const [category, payload, words] of cases) {
      assert.equal(mappingSummary(mapping(category, payload)), words, JSON.stringify(payload));
    }
  });
});
