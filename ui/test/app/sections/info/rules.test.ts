// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  batteryClass,
  batteryStatusText,
  flashFigures,
  formatReply,
  logLine,
  parseArgumentBytes,
  parseRawCommand,
} from '../../../../src/app/sections/info/rules';

describe('raw command text', () => {
  const cases: [string, number | null][] = [
    ['0x0082', 0x82],
    ['82', 0x82],
    ['0x0x82', 0x82],
    ['0x+82', 0x82],
    ['0xFFFF', 0xffff],
    ['000000082', 0x82],
    ['0x0x0x', null],
    [' 0x82', null],
    ['0X82', null],
    ['+0x82', null],
    ['10000', null],
    ['', null],
    ['+', null],
    ['0x', null],
    ['82 ', null],
    ['8g', null],
  ];
  for (const [text, command] of cases) {
    it(`${JSON.stringify(text)} -> ${command}`, () => assert.equal(parseRawCommand(text), command));
  }
});

describe('argument bytes text', () => {
  const cases: [string, number[]][] = [
    ['', []],
    ['00 00', [0, 0]],
    ['0x10, 2:  zz , 300 ff', [0x10, 0x02, 0xff]],
    ['0x10,2: zz, 300\tff', [0x10, 0x02, 0xff]],
    ['+7 0x+8 0x0x9 FF', [7, 8, 0xff]],
    [',,: \n', []],
    ['100', []],
  ];
  for (const [text, bytes] of cases) {
    it(`${JSON.stringify(text)}`, () => assert.deepEqual(parseArgumentBytes(text), bytes));
  }
});

it('writes reply bytes as blank-separated two-digit lower-case groups', () => {
  assert.equal(formatReply([0, 0x0a, 0xff]), '00 0a ff');
  const reply = formatReply(new Array(80).fill(0xab));
  assert.equal(reply.split(' ').length, 80);
  assert.match(reply, /^(ab ){79}ab$/);
});

describe('flash figures', () => {
  const info = (flashTotal: number, flashFree: number, flashRecycled: number) => ({
    flashTotal,
    flashFree,
    flashRecycled,
    macroCount: 0,
    batteryPercent: null,
    batteryCharging: null,
  });
  const cases: [string, ReturnType<typeof info>, [number, number, number][]][] = [
    // [value, percent, shown] of used, available, recycled
    [
      'a usual device',
      info(0x100000, 0xe2000, 0x1000),
      [
        [0x1e000, 11, 480],
        [0xe1000, 87, 3600],
        [0x1000, 0, 16],
      ],
    ],
    [
      'a total of 0 (divides by 1)',
      info(0, 3, 1),
      [
        [0, 0, 0],
        [2, 200, 0],
        [1, 100, 0],
      ],
    ],
    [
      'free above total',
      info(1000, 2000, 0),
      [
        [0, 0, 0],
        [2000, 200, 7],
        [0, 0, 0],
      ],
    ],
    [
      'recycled above free',
      info(1000, 100, 300),
      [
        [900, 90, 3],
        [0, 0, 0],
        [300, 30, 1],
      ],
    ],
    [
      'a product beyond 32 bits',
      info(0xffffffff, 0, 0xffffffff),
      [
        [0xffffffff, 1, 16777215],
        [0, 0, 0],
        [0xffffffff, 1, 16777215],
      ],
    ],
  ];
  for (const [name, input, expected] of cases) {
    it(name, () => {
      const f = flashFigures(input);
      assert.deepEqual(
        [f.used, f.available, f.recycled].map((x) => [x.value, x.percent, x.shown]),
        expected,
      );
    });
  }
});

describe('battery', () => {
  const cases: [number, boolean, string, string][] = [
    [0, false, 'low', '0%'],
    [15, false, 'low', '15%'],
    [16, false, 'medium', '16%'],
    [40, false, 'medium', '40%'],
    [41, false, 'good', '41%'],
    [100, false, 'good', '100%'],
    [5, true, 'charging', '5% · Charging'],
    [90, true, 'charging', '90% · Charging'],
  ];
  for (const [percent, charging, cls, text] of cases) {
    it(`${percent}%${charging ? ' charging' : ''} is ${cls}`, () => {
      assert.equal(batteryClass(percent, charging), cls);
      assert.equal(batteryStatusText(percent, charging), text);
    });
  }
});

describe('log lines', () => {
  it('show the local time, the level and the message', () => {
    const at = new Date(2024, 0, 2, 3, 4, 5, 678).getTime();
    assert.equal(logLine({ timestampMs: at, level: 'tx', message: 'a  b' }), '03:04:05 [tx] a  b');
    const evening = new Date(2024, 5, 30, 23, 59, 9).getTime();
    assert.equal(logLine({ timestampMs: evening, level: 'rx', message: '' }), '23:59:09 [rx] ');
  });

  it('show --:--:-- for a zero timestamp', () => {
    assert.equal(logLine({ timestampMs: 0, level: 'warn', message: 'm' }), '--:--:-- [warn] m');
  });
});
