// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  planFrame,
  pulseLevel,
  PULSE_CYCLES,
  PULSE_DURATION_MS,
  PULSE_INTERVAL_MS,
  PULSE_PERIOD_MS,
  PULSE_REST,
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

describe('pulseLevel', () => {
  it('beats between 0.44 and 1 a few times from its resting level, then holds it', () => {
    assert.equal(PULSE_REST, 1);
    assert.equal(pulseLevel(0), PULSE_REST);
    assert.ok(Math.abs(pulseLevel(PULSE_PERIOD_MS / 2) - 0.44) < 1e-9);
    assert.ok(Math.abs(PULSE_PERIOD_MS - 1848) < 1);
    assert.ok(PULSE_CYCLES >= 2 && PULSE_DURATION_MS <= 10000, 'a few beats, then rest');
    for (const t of [PULSE_DURATION_MS, PULSE_DURATION_MS + 1, 1e9, -5, Number.NaN]) {
      assert.equal(pulseLevel(t), PULSE_REST, `at ${t} ms`);
    }
  });

  it('never jumps, at its end either: one pulse frame to the next moves it at most 0.08', () => {
    let previous = pulseLevel(0);
    for (let t = 0; t <= PULSE_DURATION_MS + 2 * PULSE_INTERVAL_MS; t += PULSE_INTERVAL_MS) {
      const level = pulseLevel(t);
      assert.ok(level >= 0.44 - 1e-9 && level <= 1 + 1e-9, `${level} at ${t} ms`);
      assert.ok(Math.abs(level - previous) <= 0.08, `${previous} to ${level} at ${t} ms`);
      previous = level;
    }
  });
});
