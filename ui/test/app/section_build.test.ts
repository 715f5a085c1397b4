// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { signal } from '@preact/signals';

import { Scope } from '../../src/app/section_build';
import { ManualClock } from '../fixtures';

describe('scope', () => {
  it('repeats a timer until disposed, then runs the cleanups newest first, once', () => {
    const clock = new ManualClock();
    const scope = new Scope(clock.schedule);
    const seen: string[] = [];
    scope.every(30000, () => seen.push(`tick ${clock.now}`));
    scope.onDispose(() => seen.push('first'));
    scope.onDispose(() => seen.push('second'));
    clock.advance(29999);
    assert.equal(seen.length, 0);
    clock.advance(60001);
    assert.deepEqual(seen, ['tick 30000', 'tick 60000', 'tick 90000']);
    scope.dispose();
    scope.dispose();
    assert.deepEqual(seen.slice(3), ['second', 'first']);
    assert.equal(clock.pending, 0);
    clock.advance(60000);
    assert.equal(seen.length, 5);
    scope.onDispose(() => seen.push('late'));
    assert.equal(seen.at(-1), 'late');
  });

  it('ends its signal effects on disposal', () => {
    const scope = new Scope(new ManualClock().schedule);
    const level = signal(4);
    const seen: number[] = [];
    scope.effect(() => void seen.push(level.value));
    level.value = 5;
    scope.dispose();
    level.value = 6;
    assert.deepEqual(seen, [4, 5]);
  });
});
