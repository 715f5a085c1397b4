// SPDX-License-Identifier: GPL-3.0-or-later
// Regions and effect choices for the LED section's tests.
import assert from 'node:assert/strict';

import { EFFECT_CHOICES } from '../../../../src/app/sections/led/rules';
import type { LedRegionState } from '../../../../src/bridge/records';

export function region(overrides: Partial<LedRegionState> = {}): LedRegionState {
  return {
    region: 'wheel',
    effect: 'static',
    mode: 0,
    speed: 0,
    colors: [[0, 255, 0]],
    brightness: 255,
    ...overrides,
  };
}

export const choice = (key: string) => {
  const found = EFFECT_CHOICES.find((c) => c.key === key);
  assert.ok(found, key);
  return found;
};
