// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { keyboardUsageName } from '../../../src/app/formats/hid_usage_names';
import { normaliseKeyName, readKeyName, shortKeyName } from '../../../src/app/formats/key_names';

describe('key names', () => {
  it('reads codes in hexadecimal and decimal, and names and aliases however written', () => {
    const cases: [string, number | null][] = [
      ['enter', 40],
      ['Enter', 40],
      ['  return ', 40],
      ['0x28', 40],
      ['0x+28', 40],
      ['0x0028', 40],
      ['0xff', 255],
      ['0x100', null],
      ['0X28', null],
      ['0x', null],
      ['40', 40],
      ['+40', 40],
      ['5', 5],
      ['255', 255],
      ['256', null],
      ['LEFT CTRL', 224],
      ['Left-Ctrl', 224],
      ['__esc__', 41],
      ['page up', 75],
      ['PgDown', 78],
      ['a', 4],
      ['Z', 29],
      ['f1', 58],
      ['F12', 69],
      ['F13', 104],
      ['f24', 115],
      ['f25', null],
      ['kp 1', 89],
      ['numpad_9', 97],
      ['kp_0', 98],
      ['kp_enter', 88],
      ['menu', 101],
      ['right_meta', 231],
      ['left', 80],
      ['enterr', null],
      ['', null],
      ['+', null],
      ['-5', null],
    ];
    for (const [text, code] of cases) assert.equal(readKeyName(text), code, JSON.stringify(text));
  });

  it('normalises to lower case with single underscores between words', () => {
    assert.equal(normaliseKeyName('  LEFT  ctrl!! '), 'left_ctrl');
    assert.equal(normaliseKeyName('Kp.Enter'), 'kp_enter');
  });

  it('shows a code by its first name, or in hexadecimal', () => {
    const cases: [number, string][] = [
      [40, 'enter'],
      [4, 'a'],
      [104, 'f13'],
      [224, 'left_control'],
      [227, 'left_gui'],
      [89, 'kp_1'],
      [76, 'delete'],
      [30, '0x1e'],
      [0, '0x00'],
      [255, '0xff'],
    ];
    for (const [code, name] of cases) assert.equal(shortKeyName(code), name, String(code));
  });

  it('reads every short name back as its code, and every named code is a defined usage', () => {
    for (let code = 0; code <= 255; code++) {
      const name = shortKeyName(code);
      assert.equal(readKeyName(name), code, name);
      if (!name.startsWith('0x')) assert.notEqual(keyboardUsageName(code), 'Reserved', name);
    }
  });
});
