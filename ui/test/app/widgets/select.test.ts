// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { listboxMove } from '../../../src/app/widgets/select';

describe('custom select keys', () => {
  it('moves within the list and stops at its ends', () => {
    const cases: [string, number, number, number | null][] = [
      ['ArrowDown', 0, 3, 1],
      ['ArrowDown', 2, 3, 2],
      ['ArrowUp', 2, 3, 1],
      ['ArrowUp', 0, 3, 0],
      ['Home', 2, 3, 0],
      ['End', 0, 3, 2],
      ['PageUp', 1, 3, 0],
      ['PageDown', 1, 3, 2],
      ['ArrowDown', 0, 1, 0],
      ['a', 1, 3, null],
      ['Enter', 1, 3, null],
    ];
    for (const [key, from, count, to] of cases) {
      assert.equal(listboxMove(key, from, count), to, `${key} from ${from} of ${count}`);
    }
  });
});
