// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  deriveParams,
  formatByteList,
  LIFT_MODES,
  parseByteList,
  readLevel,
  STANDARD_CALIB,
} from '../../../../src/app/sections/sensor/rules';

describe('sensor rules', () => {
  it('reads byte list text strictly and shows lists compactly', () => {
    const cases: [string, number[] | null][] = [
      ['[48,13,0,2]', [48, 13, 0, 2]],
      ['[]', []],
      [' [ 1 ,\t2,\r\n255 ] \n', [1, 2, 255]],
      ['[0]', [0]],
      ['48,13', null],
      ['[1,2,]', null],
      ['[256]', null],
      ['[-1]', null],
      ['[1.5]', null],
      ['[1.0]', null],
      ['[1e2]', null],
      ['[01]', null],
      ['[1] x', null],
      ['[1][2]', null],
      ['["1"]', null],
      ['[\u00a01]', null],
      ['12', null],
      ['abc', null],
      ['', null],
    ];
    for (const [text, bytes] of cases) assert.deepEqual(parseByteList(text), bytes, text);
    assert.equal(formatByteList([48, 13, 0, 2]), '[48,13,0,2]');
    assert.equal(formatByteList([]), '[]');
  });

  it('reads slider text as a level 1-10, 4 when unreadable', () => {
    const cases: [string, number][] = [
      ['7', 7],
      ['+3', 3],
      ['0', 1],
      ['1', 1],
      ['10', 10],
      ['25', 10],
      ['255', 10],
      ['256', 4],
      ['', 4],
      ['+', 4],
      ['-', 4],
      ['-3', 4],
      ['5a', 4],
      ['2.5', 4],
    ];
    for (const [text, level] of cases) assert.equal(readLevel(text), level, text);
  });

  it('derives both blocks from the calibration values and the levels', () => {
    const std = [...STANDARD_CALIB];
    // [calib, lift, land, asymmetric, Param A, Param B]
    const cases: [number[], number, number, boolean, number[], number[]][] = [
      [std, 4, 4, false, [36, 0, 19, 8, 19, 5, 15, 10], []],
      [std, 7, 2, true, [24, 56, 25, 136, 25, 0, 14, 8], [44, 0, 15, 15, 13]],
      [std, 1, 4, false, [48, 0, 13, 8, 13, 5, 15, 15], []],
      [std, 10, 4, false, [12, 56, 31, 8, 31, 0, 14, 8], []],
      [std, 5, 6, true, [32, 48, 21, 136, 21, 15, 15, 10], [28, 48, 23, 23, 8]],
      // The sum keeps its low 8 bits; values past the fourth are not used.
      [
        [5, 250, 9, 200, 99, 99],
        3,
        10,
        true,
        [6, 9, 249, 136, 249, 15, 15, 10],
        [8, 56, 249, 249, 8],
      ],
      // first(n) is limited to 0-255 and rounds halves away from zero.
      [[255, 0, 0, 0], 1, 4, false, [255, 0, 0, 8, 10, 5, 15, 15], []],
      [[0, 0, 0, 0], 10, 4, false, [7, 56, 0, 8, 10, 0, 14, 8], []],
      [[13, 0, 0, 0], 2, 4, false, [13, 0, 0, 8, 10, 5, 15, 13], []],
    ];
    for (const [calib, lift, land, asym, a, b] of cases) {
      const label = `${formatByteList(calib)} lift ${lift} land ${land} ${asym ? 'asym' : 'sym'}`;
      assert.deepEqual(deriveParams(calib, lift, land, asym), { paramA: a, paramB: b }, label);
    }
    assert.equal(deriveParams([48, 13, 0], 4, 4, false), null);
    assert.equal(deriveParams(std, 0, 4, false), null);
    assert.equal(deriveParams(std, 11, 4, false), null);
    assert.equal(deriveParams(std, 4, 0, true), null);
    assert.notEqual(
      deriveParams(std, 4, 0, false),
      null,
      'the land level counts only when asymmetric',
    );
  });

  it('lists the lift mode buttons in order', () => {
    assert.deepEqual(
      LIFT_MODES.map((m) => `${m.group}: ${m.label}=${m.liftMode}`),
      [
        'Smart: 1=sym_1',
        'Smart: 2=sym_2',
        'Smart: 3=sym_3',
        'Smart Asym: 1-2=asym_12',
        'Smart Asym: 1-3=asym_13',
        'Smart Asym: 2-3=asym_23',
        'Calib: Razer=config1',
        'Calib: Self=calib1',
        'Calib Asym: Razer=config2',
        'Calib Asym: Self=calib2',
      ],
    );
  });
});
