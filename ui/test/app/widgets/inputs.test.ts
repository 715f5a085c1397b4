// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { LatestValue, parseUnsignedDecimal } from '../../../src/app/widgets/inputs';

it('reads unsigned decimals with an optional leading plus', () => {
  const cases: [string, number | null][] = [
    ['0', 0],
    ['+1600', 1600],
    ['0042', 42],
    ['70000', 70000],
    ['', null],
    ['+', null],
    ['-1', null],
    ['1.5', null],
    [' 12', null],
    ['12a', null],
    ['++1', null],
    ['1e3', null],
  ];
  for (const [text, value] of cases) assert.equal(parseUnsignedDecimal(text), value, text);
});

// A sender whose writes the test finishes by hand.
function manualSender() {
  const sent: number[] = [];
  const finish: ((ok: boolean) => void)[] = [];
  const send = (value: number) => {
    sent.push(value);
    return new Promise<void>((resolve, reject) => finish.push((ok) => (ok ? resolve() : reject())));
  };
  const settle = async (ok = true) => {
    finish.shift()?.(ok);
    // Lets the sender see the outcome and start the next write.
    await new Promise((resolve) => setImmediate(resolve));
  };
  return { sent, send, settle, inFlight: () => finish.length };
}

describe('latest value wins', () => {
  it('keeps one write in flight and sends only the newest waiting value when it returns', async () => {
    const { sent, send, settle, inFlight } = manualSender();
    const control = new LatestValue(send);
    control.push(10);
    control.push(20);
    control.push(30);
    assert.deepEqual(sent, [10]);
    assert.equal(control.pending.value, 30);
    await settle();
    assert.deepEqual(sent, [10, 30]);
    control.push(40);
    assert.equal(inFlight(), 1);
    await settle();
    assert.deepEqual(sent, [10, 30, 40]);
    assert.equal(control.pending.value, 40);
    await settle();
    assert.deepEqual(sent, [10, 30, 40]);
    assert.equal(control.pending.value, undefined);
  });

  it('goes on with the waiting value after a failed write', async () => {
    const { sent, send, settle } = manualSender();
    const control = new LatestValue(send);
    control.push(1);
    control.push(2);
    await settle(false);
    assert.deepEqual(sent, [1, 2]);
    await settle(false);
    assert.equal(control.pending.value, undefined);
    control.push(3);
    assert.deepEqual(sent, [1, 2, 3]);
  });
});
