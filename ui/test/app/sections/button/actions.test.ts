// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  ASSIGNABLE_BUTTONS,
  buttonLabel,
  categoryLabel,
  CATEGORIES,
  defaultPayload,
} from '../../../../src/app/sections/button/actions';

describe('action tables', () => {
  it('gives each grid category its starting payload, a fresh object each time', () => {
    const expected: Record<string, unknown> = {
      disabled: {},
      mouse: { fn: 'left', double_click: false, turbo: null },
      keyboard: { key: 4, modifier: [], turbo: null },
      macro: { macro_id: 0, mode: 'macro_fixed', times: 1 },
      dpi_switch: { fn: 'next_loop', stage: 1, dpi: [800, 800] },
      profile_switch: { fn: 'next_loop', profile: 'white' },
      system: { fn: ['power_down'] },
      consumer: { fn: 176 },
      hypershift_toggle: { fn: 1 },
      scroll_mode_toggle: { fn: 1 },
      custom: { fn_class: 0, fn_value: [] },
    };
    assert.deepEqual(
      CATEGORIES.map((c) => c.value),
      Object.keys(expected),
    );
    for (const [category, payload] of Object.entries(expected)) {
      assert.deepEqual(defaultPayload(category), payload, category);
    }
    const first = defaultPayload('keyboard');
    (first['modifier'] as string[]).push('left_shift');
    assert.deepEqual(defaultPayload('keyboard')['modifier'], []);
  });

  it('labels buttons and categories, and unknown ones by a fallback or their own name', () => {
    assert.equal(ASSIGNABLE_BUTTONS.length, 13);
    assert.equal(buttonLabel('middle_forward'), 'Scroll Mode');
    assert.equal(buttonLabel('bottom'), 'Profile Button');
    assert.equal(buttonLabel('thumb'), 'Button');
    assert.equal(categoryLabel('hypershift_toggle'), 'Hypershift');
    assert.equal(categoryLabel('warp_drive'), 'warp_drive');
  });
});
