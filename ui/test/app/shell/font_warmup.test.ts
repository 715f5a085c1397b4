// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { fontFaces, type RuleLike } from '../../../src/app/shell/font_warmup';

function rule(declared: Record<string, string>, nested?: RuleLike[]): RuleLike {
  return {
    style: { getPropertyValue: (name) => declared[name] ?? '' },
    ...(nested ? { cssRules: nested } : {}),
  };
}

describe('font warm-up', () => {
  it('collects each size and weight once, nested rules included, keywords left out', () => {
    const faces = fontFaces([
      rule({ 'font-family': 'Inter, sans-serif', 'font-size': '16px' }),
      rule({ 'font-size': 'var(--font-size-sm)', 'font-weight': '600' }),
      // A media rule has no style of its own.
      { cssRules: [rule({ 'font-size': ' var(--font-size-sm) ', 'font-weight': '700' })] },
      rule({ 'font-size': 'inherit', 'font-weight': 'unset' }, [
        rule({ 'font-size': 'var(--font-size-xs)' }),
      ]),
      rule({ 'font-weight': '400' }),
    ]);
    assert.deepEqual(faces, {
      sizes: ['', '16px', 'var(--font-size-sm)', 'var(--font-size-xs)'],
      weights: ['400', '600', '700'],
    });
  });
});
