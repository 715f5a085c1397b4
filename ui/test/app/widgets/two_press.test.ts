// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { Scope } from '../../../src/app/section_build';
import { TwoPress } from '../../../src/app/widgets/two_press';
import { ManualClock } from '../../fixtures';

describe('two-press confirm', () => {
  it('arms on the first press and confirms on the second, until disarmed', () => {
    const scope = new Scope(new ManualClock().schedule);
    const confirm = new TwoPress(scope);
    assert.deepEqual([confirm.press(), confirm.armed.value], ['armed', true]);
    assert.deepEqual([confirm.press(), confirm.armed.value], ['confirmed', true]);
    confirm.disarm();
    assert.deepEqual([confirm.press(), confirm.armed.value], ['armed', true]);
  });

  it('with a time limit disarms on its own, and a new first press starts a new limit', () => {
    const clock = new ManualClock();
    const confirm = new TwoPress(new Scope(clock.schedule), 5000);
    confirm.press();
    clock.advance(4999);
    assert.equal(confirm.armed.value, true);
    clock.advance(1);
    assert.equal(confirm.armed.value, false);
    assert.equal(confirm.press(), 'armed');

    // Disarmed and armed again: the first limit no longer counts.
    clock.advance(3000);
    confirm.disarm();
    confirm.press();
    clock.advance(3000);
    assert.equal(confirm.armed.value, true);
    clock.advance(2000);
    assert.equal(confirm.armed.value, false);
    assert.equal(clock.pending, 0);
  });

  it('leaves no timer behind when its scope ends', () => {
    const clock = new ManualClock();
    const scope = new Scope(clock.schedule);
    new TwoPress(scope, 5000).press();
    scope.dispose();
    assert.equal(clock.pending, 0);
  });
});
