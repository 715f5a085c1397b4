// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { IdleRelease, RELEASE_AFTER_MS } from '../../../src/app/mouse3d/idle_release';
import { ManualClock } from '../../fixtures';

describe('IdleRelease', () => {
  it('releases once after the delay unused, and not when used again in time', () => {
    const clock = new ManualClock();
    let released = 0;
    const release = new IdleRelease(clock.schedule, () => (released += 1));
    release.idle();
    clock.advance(RELEASE_AFTER_MS - 1);
    release.used();
    clock.advance(RELEASE_AFTER_MS * 4);
    assert.equal(released, 0);
    assert.equal(clock.pending, 0);

    // Left again, twice in a row: the delay counts from the last time, and it runs once.
    release.idle();
    clock.advance(RELEASE_AFTER_MS / 2);
    release.idle();
    clock.advance(RELEASE_AFTER_MS - 1);
    assert.equal(released, 0);
    clock.advance(1);
    assert.equal(released, 1);
    clock.advance(RELEASE_AFTER_MS * 4);
    assert.equal(released, 1);
    assert.ok(RELEASE_AFTER_MS >= 10000 && RELEASE_AFTER_MS <= 20000);
  });
});
