// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  AIM_DPI,
  DPI_STAGE,
  MACRO_ID,
  REPEAT_COUNT,
  TURBO_MS,
  type NumberRange,
} from '../../../../src/app/sections/button/actions';
import {
  formatPayloadBytes,
  readNumberField,
  readPayloadBytes,
  withKeyName,
  withModifier,
  withSwitchAction,
  withSystemFunction,
  withTurbo,
} from '../../../../src/app/sections/button/payload';

describe('payload rules', () => {
  it('reads number fields as unsigned decimals within range, else keeps the value', () => {
    const cases: [string, NumberRange, number | null][] = [
      ['7', REPEAT_COUNT, 7],
      ['+7', REPEAT_COUNT, 7],
      [' 12 ', REPEAT_COUNT, 12],
      ['1', REPEAT_COUNT, 1],
      ['255', REPEAT_COUNT, 255],
      ['', REPEAT_COUNT, null],
      ['-3', REPEAT_COUNT, null],
      ['1.5', REPEAT_COUNT, null],
      ['1e2', REPEAT_COUNT, null],
      ['abc', REPEAT_COUNT, null],
      // Out of range is unreadable, never clamped to a value nobody chose.
      ['0', REPEAT_COUNT, null],
      ['300', REPEAT_COUNT, null],
      ['65535', MACRO_ID, 65535],
      ['70000', MACRO_ID, null],
      ['5', DPI_STAGE, 5],
      ['9', DPI_STAGE, null],
      ['0', DPI_STAGE, null],
      ['70000', TURBO_MS, null],
      ['50', AIM_DPI, null],
      ['25700', AIM_DPI, null],
    ];
    for (const [text, range, value] of cases) {
      assert.equal(readNumberField(text, range), value, `${JSON.stringify(text)} in ${range.max}`);
    }
  });

  it('sets the key a name reads as, and refuses a name it cannot read', () => {
    const payload = { key: 4, modifier: [], turbo: null };
    assert.deepEqual(withKeyName(payload, 'Enter'), { ...payload, key: 40 });
    assert.deepEqual(withKeyName(payload, '0x28'), { ...payload, key: 40 });
    assert.equal(withKeyName(payload, 'enterr'), null);
    assert.deepEqual(payload.key, 4);
  });

  it('keeps modifiers and system functions in their bit order, each once', () => {
    let payload = withModifier({ modifier: ['right_gui'] }, 'left_shift', true);
    payload = withModifier(payload, 'left_shift', true);
    payload = withModifier(payload, 'left_control', true);
    assert.deepEqual(payload['modifier'], ['left_control', 'left_shift', 'right_gui']);
    assert.deepEqual(withModifier(payload, 'left_shift', false)['modifier'], [
      'left_control',
      'right_gui',
    ]);
    const system = withSystemFunction({ fn: ['wake_up'] }, 'power_down', true);
    assert.deepEqual(system['fn'], ['power_down', 'wake_up']);
    assert.deepEqual(withSystemFunction(system, 'wake_up', false)['fn'], ['power_down']);
  });

  it('turns turbo off as null', () => {
    assert.deepEqual(withTurbo({ fn: 'left', turbo: 80 }, null), { fn: 'left', turbo: null });
  });

  it('fills in the keys a switch action needs, from what the editor shows', () => {
    const cases: [string, Record<string, unknown>, string, Record<string, unknown>][] = [
      ['dpi_switch', { fn: 'next' }, 'fixed', { fn: 'fixed', stage: 1 }],
      ['dpi_switch', { fn: 'fixed', stage: 4 }, 'fixed', { fn: 'fixed', stage: 4 }],
      ['dpi_switch', { fn: 'next' }, 'aim', { fn: 'aim', dpi: [800, 800] }],
      ['dpi_switch', { fn: 'aim', dpi: [400, 1600] }, 'prev', { fn: 'prev', dpi: [400, 1600] }],
      ['profile_switch', { fn: 'next' }, 'fixed', { fn: 'fixed', profile: 'white' }],
      ['profile_switch', { fn: 'fixed', profile: 'red' }, 'next', { fn: 'next', profile: 'red' }],
    ];
    for (const [category, payload, fn, expected] of cases) {
      assert.deepEqual(
        withSwitchAction(category, payload as never, fn),
        expected,
        `${category} ${fn}`,
      );
    }
  });

  it('reads and shows custom payload bytes in hexadecimal, at most five', () => {
    const cases: [string, number[] | null][] = [
      ['05 01 90', [5, 1, 0x90]],
      ['0x05,0x1,  ff', [5, 1, 255]],
      ['01:02', [1, 2]],
      ['', []],
      ['1 2 3 4 5', [1, 2, 3, 4, 5]],
      ['1 2 3 4 5 6', null],
      ['100', null],
      ['zz', null],
    ];
    for (const [text, bytes] of cases) assert.deepEqual(readPayloadBytes(text), bytes, text);
    assert.equal(formatPayloadBytes([5, 1, 144]), '05 01 90');
    assert.equal(formatPayloadBytes(null), '');
  });
});
