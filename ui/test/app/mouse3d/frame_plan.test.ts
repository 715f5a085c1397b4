// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  planFrame,
  PULSE_INTERVAL_MS,
  type FrameConditions,
} from '../../../src/app/mouse3d/frame_plan';

const IDLE: FrameConditions = {
  inView: true,
  pageVisible: true,
  focused: true,
  reducedMotion: false,
  moving: false,
  pulsing: true,
};

describe('planFrame', () => {
  it('draws every frame while the picture moves, whatever the focus or motion setting', () => {
    for (const change of [{}, { focused: false }, { reducedMotion: true }, { pulsing: false }]) {
      assert.deepEqual(planFrame({ ...IDLE, ...change, moving: true }, 1000, 990), {
        kind: 'frame',
      });
    }
  });

  it('draws nothing out of view or while the page is hidden, even when something moves', () => {
    for (const change of [{ inView: false }, { pageVisible: false }]) {
      assert.deepEqual(planFrame({ ...IDLE, ...change, moving: true }, 1000, 0), { kind: 'rest' });
      assert.deepEqual(planFrame({ ...IDLE, ...change }, 1000, 0), { kind: 'rest' });
    }
  });

  it('draws only the pulse, at its own rate, when nothing else moves', () => {
    assert.deepEqual(planFrame(IDLE, 1000, null), { kind: 'frame' });
    const soon = planFrame(IDLE, 1020, 1000);
    assert.equal(soon.kind, 'wait');
    assert.ok(soon.kind === 'wait' && Math.abs(soon.ms - (PULSE_INTERVAL_MS - 20)) < 1e-9);
    assert.deepEqual(planFrame(IDLE, 1000 + PULSE_INTERVAL_MS, 1000), { kind: 'frame' });
    // A late wake-up draws at once rather than waiting again.
    assert.deepEqual(planFrame(IDLE, 5000, 1000), { kind: 'frame' });
    // Fast enough for the 1.8 s pulse to look smooth, slow enough to cost little.
    assert.ok(PULSE_INTERVAL_MS >= 1000 / 15 && PULSE_INTERVAL_MS <= 1000 / 10);
  });

  it('has no pulse without the focus, under reduced motion or with nothing selected', () => {
    for (const change of [{ focused: false }, { reducedMotion: true }, { pulsing: false }]) {
      assert.deepEqual(planFrame({ ...IDLE, ...change }, 1000, null), { kind: 'rest' });
    }
  });
});
