// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  colorHex,
  EFFECT_CHOICES,
  effectKey,
  effectValues,
  parseColor,
  readLevel,
  regionLabel,
  shownRegion,
  speedValues,
  swatchColor,
} from '../../../../src/app/sections/led/rules';
import type { LedRegionState, LedState, Rgb } from '../../../../src/bridge/records';
import { choice, region } from './fixtures';

describe('LED rules', () => {
  it('derives the effect key, the highlighted choice and the swatch of a region', () => {
    const spectrum = 'linear-gradient(90deg, #ff4d6d, #ffd166, #69e6a2, #4cc9f0, #b983ff)';
    const wave = 'linear-gradient(90deg, #69e6a2, #4cc9f0)';
    // [effect, mode, colours, key, swatch]
    const cases: [string, number, Rgb[], string, string][] = [
      ['off', 0, [], 'off', 'var(--color-border-subtle)'],
      ['disabled', 3, [], 'off', 'var(--color-border-subtle)'],
      ['static', 0, [[255, 0, 16]], 'static', '#ff0010'],
      ['static', 0, [], 'static', '#69e6a2'],
      ['spectrum', 1, [], 'spectrum', spectrum],
      ['wave', 0, [], 'wave_fixed', wave],
      ['wave', 1, [], 'wave_clockwise', wave],
      ['wave', 2, [], 'wave_counter', wave],
      ['wave', 7, [], 'wave_counter', wave],
      ['custom', 0, [], 'custom', 'var(--color-metric)'],
      ['breathing', 0, [], 'breathing', 'var(--color-metric)'],
    ];
    for (const [effect, mode, colors, key, swatch] of cases) {
      const label = `${effect} ${mode}`;
      assert.equal(effectKey(effect, mode), key, label);
      assert.equal(swatchColor(region({ effect, mode, colors })), swatch, label);
    }
    assert.deepEqual(
      EFFECT_CHOICES.map((c) => c.label),
      ['Off', 'Static', 'Spectrum', 'Wave fixed', 'Wave clockwise', 'Wave counter'],
    );
    assert.equal(EFFECT_CHOICES.find((c) => c.key === effectKey('wave', 2))?.label, 'Wave counter');
  });

  it('labels regions', () => {
    const cases: [string, string][] = [
      ['wheel', 'Wheel'],
      ['logo', 'Logo'],
      ['strip', 'Underglow'],
      ['side_left_strip', 'side left strip'],
      ['Logo', 'Logo'],
    ];
    for (const [name, label] of cases) assert.equal(regionLabel(name), label);
  });

  it('reads colours and levels', () => {
    const colors: [string, Rgb | null][] = [
      ['#69e6a2', [105, 230, 162]],
      ['#FF00aB', [255, 0, 171]],
      ['#12ab', null],
      ['69e6a2', null],
      ['#69e6a2 ', null],
      ['#69e6g2', null],
      ['', null],
    ];
    for (const [text, rgb] of colors) assert.deepEqual(parseColor(text), rgb, text);
    assert.equal(colorHex([1, 171, 255]), '#01abff');

    const levels: [string, number][] = [
      ['120', 120],
      ['+7', 7],
      ['300', 255],
      ['255', 255],
      ['0', 0],
      ['fast', 90],
      ['', 90],
      ['-5', 90],
      ['2.5', 90],
    ];
    for (const [text, level] of levels) assert.equal(readLevel(text, 90), level, text);
  });

  it('builds the values each effect button and the speed control send', () => {
    const stopped = region({ effect: 'static', speed: 0, colors: [[1, 2, 3]] });
    const color: Rgb = [9, 8, 7];
    const cases: [string, LedRegionState, object][] = [
      ['off', stopped, { effect: 'off', mode: 0, speed: 0, colors: [] }],
      ['static', stopped, { effect: 'static', mode: 0, speed: 0, colors: [[9, 8, 7]] }],
      ['spectrum', stopped, { effect: 'spectrum', mode: 1, speed: 180, colors: [] }],
      ['wave_fixed', region({ speed: 40 }), { effect: 'wave', mode: 0, speed: 40, colors: [] }],
      ['wave_clockwise', stopped, { effect: 'wave', mode: 1, speed: 180, colors: [] }],
      ['wave_counter', stopped, { effect: 'wave', mode: 2, speed: 180, colors: [] }],
    ];
    for (const [key, from, sent] of cases) {
      assert.deepEqual(effectValues(choice(key), from, color), sent, key);
    }
    assert.deepEqual(speedValues(region({ effect: 'wave', mode: 2, colors: [[1, 1, 1]] }), 255), {
      effect: 'wave',
      mode: 2,
      speed: 255,
      colors: [[1, 1, 1]],
    });
  });

  it('shows the chosen region while it exists, else the first', () => {
    const led: LedState = {
      profile: 'direct',
      regions: [region({ region: 'wheel' }), region({ region: 'strip' })],
    };
    assert.equal(shownRegion(led, 'strip')?.region, 'strip');
    assert.equal(shownRegion(led, 'logo')?.region, 'wheel');
    assert.equal(shownRegion({ profile: 'direct', regions: [] }, 'wheel'), null);
    assert.equal(shownRegion(null, 'wheel'), null);
  });
});
