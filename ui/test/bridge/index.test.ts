// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { errorText, FALLBACK_ERROR } from '../../src/bridge/index';

describe('error text', () => {
  const cases: [string, unknown, string][] = [
    ['a string', 'No device is connected', 'No device is connected'],
    ['an empty string', '', ''],
    ['an Error', new Error('boom'), 'boom'],
    ['an object with a string message', { message: 'bad' }, 'bad'],
    ['an object with a numeric message', { message: 3 }, FALLBACK_ERROR],
    ['null', null, FALLBACK_ERROR],
    ['undefined', undefined, FALLBACK_ERROR],
    ['a number', 42, FALLBACK_ERROR],
    ['an array', ['x'], FALLBACK_ERROR],
  ];
  for (const [name, reason, text] of cases) {
    it(`of ${name}`, () => assert.equal(errorText(reason), text));
  }
});
