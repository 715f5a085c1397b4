// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  familyKey,
  fontFaces,
  installedFamilies,
  installedStack,
  trimFontStacks,
  type RuleLike,
} from '../../../src/app/shell/fonts';

function rule(declared: Record<string, string>, nested?: RuleLike[]): RuleLike {
  return {
    style: { getPropertyValue: (name) => declared[name] ?? '' },
    ...(nested ? { cssRules: nested } : {}),
  };
}

// The page's own stack, as the root rule declares it.
const ROOT_STACK =
  'Inter, ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
const MONO_STACK = 'ui-monospace, "DejaVu Sans Mono", monospace';
const DEJAVU = new Set(['DejaVu Sans', 'DejaVu Sans Mono', 'DejaVu Serif'].map(familyKey));

describe('font stacks', () => {
  it('keeps the installed families and the generics, in order, or says nothing changes', () => {
    const cases: [string, ReadonlySet<string>, string | null][] = [
      [ROOT_STACK, DEJAVU, 'system-ui, sans-serif'],
      [ROOT_STACK, new Set(['inter', 'segoeui']), 'Inter, system-ui, "Segoe UI", sans-serif'],
      [MONO_STACK, DEJAVU, '"DejaVu Sans Mono", monospace'],
      // fontconfig compares names without case or blanks, quoted or not.
      ["'dejavu  SANS', Arial, serif", DEJAVU, "'dejavu  SANS', serif"],
      // A quoted generic is a family name; an unquoted one is kept whatever is installed.
      ['"sans-serif", Sans-Serif, -webkit-body, ui-serif', DEJAVU, 'Sans-Serif, -webkit-body'],
      // A comma inside quotes belongs to the name.
      ['"Odd, Name", monospace', new Set(['odd,name']), null],
      ['"Odd, Name", Gone, monospace', new Set(['odd,name']), '"Odd, Name", monospace'],
      // Nothing to drop, nothing left, or not a plain list: the value stays as written.
      ['system-ui, sans-serif', DEJAVU, null],
      ['Inter, "Segoe UI"', DEJAVU, null],
      ['inherit', DEJAVU, null],
      ['var(--font-stack), Inter, sans-serif', DEJAVU, null],
      ['"Unclosed, sans-serif', DEJAVU, null],
      ['Inter,, sans-serif', DEJAVU, null],
    ];
    for (const [stack, installed, expected] of cases) {
      assert.equal(installedStack(stack, installed), expected, stack);
    }
  });

  it('rewrites every font-family of the sheets, nested rules included, and nothing else', () => {
    const written: [string, string][] = [];
    const rule = (declared: Record<string, string>, nested?: RuleLike[]): RuleLike => ({
      style: {
        getPropertyValue: (name) => declared[name] ?? '',
        setProperty: (name, value) => written.push([name, value]),
      },
      ...(nested ? { cssRules: nested } : {}),
    });
    const changed = trimFontStacks(
      [
        rule({ 'font-family': ROOT_STACK, 'font-size': '16px' }),
        rule({ 'font-size': '12px' }),
        { cssRules: [rule({ 'font-family': MONO_STACK })] },
        rule({ 'font-family': 'inherit' }, [rule({ 'font-family': 'Gone, serif' })]),
      ],
      DEJAVU,
    );
    assert.equal(changed, 3);
    assert.deepEqual(written, [
      ['font-family', 'system-ui, sans-serif'],
      ['font-family', '"DejaVu Sans Mono", monospace'],
      ['font-family', 'serif'],
    ]);
  });

  it("reads the app's list of installed families, and none outside the app", () => {
    assert.deepEqual(
      installedFamilies({ __TAVRIK_FONTS__: ['DejaVu Sans', 'Noto Color Emoji'] }),
      new Set(['dejavusans', 'notocoloremoji']),
    );
    assert.equal(installedFamilies({}), null);
  });
});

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
