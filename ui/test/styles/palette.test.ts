// SPDX-License-Identifier: GPL-3.0-or-later
// The style sheets' palette as written in their sources: both colour sets, the roles drawn
// from them, the contrast of every pair the components put together (WCAG 2 AA), and that
// components take their colours only from the root's properties.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

const ui = process.env.TAVRIK_UI_DIR;
if (!ui) throw new Error('TAVRIK_UI_DIR names the ui/ directory (tools/test-page.mjs sets it)');
const stylesDir = join(ui, 'styles');

function sheetFiles(): string[] {
  return ['structure', 'panels', 'details'].flatMap((sheet) =>
    readdirSync(join(stylesDir, sheet))
      .filter((f) => f.endsWith('.css'))
      .sort()
      .map((f) => join(stylesDir, sheet, f)),
  );
}

const rootSource = readFileSync(join(stylesDir, 'structure', '00-root.css'), 'utf8');

// The declarations of the first `:root { ... }` block after `from` in the root sheet.
function rootBlock(from: number): Map<string, string> {
  const start = rootSource.indexOf(':root {', from);
  assert.ok(start >= 0, 'a :root block');
  const end = rootSource.indexOf('}', start);
  const props = new Map<string, string>();
  for (const m of rootSource.slice(start, end).matchAll(/([\w-]+):\s*([^;]+);/g)) {
    props.set(m[1]!, m[2]!.trim());
  }
  return props;
}

const lightBlock = rootBlock(0);
const darkBlock = rootBlock(rootSource.indexOf('@media (prefers-color-scheme: dark)'));

// A property's value under one scheme, var() references followed.
function resolve(name: string, dark: boolean): string {
  const own = (dark ? darkBlock.get(name) : undefined) ?? lightBlock.get(name);
  assert.ok(own, `${name} is defined`);
  const ref = /^var\((--[\w-]+)\)$/.exec(own);
  return ref ? resolve(ref[1]!, dark) : own;
}

// The palette: property, light, dark.
const PALETTE: [string, string, string][] = [
  ['--color-text', '#18201f', '#e4ece8'],
  ['--color-page', '#eef1ee', '#0f1514'],
  ['--color-sidebar-text', '#f4f7f5', '#f3faf6'],
  ['--color-sidebar-bg', '#12201d', '#0b1715'],
  ['--color-muted', '#6f7f7a', '#9fb2ab'],
  ['--color-sidebar-muted', '#9baca6', '#9eb2ab'],
  ['--color-primary-text', '#09201a', '#06130f'],
  ['--color-primary', '#60d394', '#69e6a2'],
  ['--color-secondary-text', '#25322f', '#dce7e2'],
  ['--color-secondary-bg', '#dfe7e2', '#22302d'],
  ['--color-danger-text', '#fff8f8', '#fff8f8'],
  ['--color-danger', '#a64545', '#d05a5a'],
  ['--color-nav-text', '#dfe9e4', '#d8e7e1'],
  ['--color-nav-hover', '#223b36', '#1b332f'],
  ['--color-status-border', '#cbd5d0', '#37504a'],
  ['--color-status-text', '#33413d', '#d8e7e1'],
  ['--color-surface', '#fbfdfb', '#161f1d'],
  ['--color-warning', '#d4b25f', '#e1bd66'],
  ['--color-warning-bg', '#fff7de', '#3a2f14'],
  ['--color-label', '#52605c', '#b3c2bd'],
  ['--color-input-border', '#bec9c4', '#435750'],
  ['--color-input-bg', '#ffffff', '#101917'],
  ['--color-sidebar-input-text', '#10201c', '#e6f0ec'],
  ['--color-active-text', '#f8fbf9', '#f8fbf9'],
  ['--color-active', '#226957', '#2f967c'],
  ['--color-panel-border', '#d5ddd8', '#2a3a36'],
  ['--color-border-subtle', '#d8e0dc', '#344942'],
  ['--color-panel-subtle', '#f4f7f5', '#1b2925'],
  ['--color-active-surface', '#e3f3ec', '#17392f'],
  ['--color-metric', '#1f5c4c', '#7ce3b4'],
  ['--color-small-text', '#66736f', '#9badb0'],
];

function luminance(hex: string): number {
  const m = /^#([0-9a-f]{6})$/i.exec(hex);
  assert.ok(m, `a #rrggbb colour: ${hex}`);
  const [r, g, b] = [0, 2, 4].map((i) => {
    const c = parseInt(m[1]!.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

const SMALL = 4.5;
const LARGE = 3; // large text (24 px, or 18.66 px bold) and marks that are not text

// Every foreground the sheets put on a background: [foreground, background, minimum, and
// the one scheme the row holds for, if not both]. Property names without the leading dashes.
const PAIRS: [string, string, number, ('light' | 'dark')?][] = [
  ...['page', 'surface', 'panel-subtle', 'active-surface', 'input-bg', 'secondary-bg'].map(
    (bg): [string, string, number] => ['color-text', `color-${bg}`, SMALL],
  ),
  ...['page', 'surface', 'panel-subtle', 'active-surface', 'input-bg', 'warning-bg'].map(
    (bg): [string, string, number] => ['color-label', `color-${bg}`, SMALL],
  ),
  ['color-text', 'color-warning-bg', SMALL],
  ['color-small-text', 'color-surface', SMALL],
  ['color-small-text', 'color-panel-subtle', SMALL],
  ['color-small-text', 'color-input-bg', SMALL],
  ['color-sidebar-text', 'color-sidebar-bg', SMALL],
  ['color-sidebar-text', 'color-nav-hover', SMALL],
  ['color-sidebar-muted', 'color-sidebar-bg', SMALL],
  ['color-nav-text', 'color-sidebar-bg', SMALL],
  ['color-nav-text', 'color-nav-hover', SMALL],
  ['color-primary', 'color-sidebar-bg', SMALL],
  ['color-sidebar-input-text', 'color-input-bg', SMALL],
  ['color-primary-text', 'color-primary', SMALL],
  ['color-secondary-text', 'color-secondary-bg', SMALL],
  ['color-status-text', 'color-surface', SMALL],
  ['color-status-text', 'color-warning-bg', SMALL],
  ['color-metric', 'color-page', SMALL],
  ['color-metric', 'color-surface', SMALL],
  ['color-metric', 'color-panel-subtle', SMALL],
  ['color-metric', 'color-active-surface', SMALL],
  ['selected-text', 'selected-bg', SMALL],
  // A selected option stands out from the panel it sits in (segments, polling rates, effect
  // and category grids, menus, a selected stage's badge); on the sidebar the active entry's
  // primary border marks it (the primary-on-sidebar row below).
  ...['surface', 'panel-subtle', 'active-surface', 'page'].map((bg): [string, string, number] => [
    'selected-bg',
    `color-${bg}`,
    LARGE,
  ]),
  // Danger buttons: bold, and at the large-text size in the dark set only.
  ['color-danger-text', 'color-danger', SMALL, 'light'],
  ['color-danger-text', 'color-danger', LARGE, 'dark'],
  // The recording capture area: its text on the panel's background (a 10 % danger tint of it
  // while recording, which the light text still clears at 4.7:1).
  ['recording-text', 'color-panel-subtle', SMALL],
  ['recording-mark', 'color-panel-subtle', LARGE],
  // A failed check's label.
  ['verdict-fail-text', 'color-danger', SMALL],
  // The add-stage sign.
  ['color-muted', 'color-surface', LARGE],
  // Marks: focus rings, check boxes, the invalid-field bar, the select's chevron.
  ['focus-ring', 'color-page', LARGE],
  ['focus-ring', 'color-surface', LARGE],
  ['focus-ring', 'color-panel-subtle', LARGE],
  ['color-primary', 'color-sidebar-bg', LARGE],
  ['color-active', 'color-surface', LARGE],
  ['color-active', 'color-panel-subtle', LARGE],
  ['color-label', 'color-input-bg', LARGE],
  ['color-danger', 'color-surface', LARGE],
  ['color-danger', 'color-panel-subtle', LARGE],
  ['color-danger', 'color-warning-bg', LARGE],
  ['color-muted', 'color-input-bg', LARGE],
];

describe('palette', () => {
  it('sets both colour sets on the root', () => {
    for (const [name, light, dark] of PALETTE) {
      assert.equal(lightBlock.get(name), light, `${name} light`);
      assert.equal(darkBlock.get(name), dark, `${name} dark`);
    }
    const colours = (block: Map<string, string>) =>
      [...block.keys()].filter((k) => k.startsWith('--color-')).sort();
    const names = PALETTE.map(([n]) => n).sort();
    assert.deepEqual(colours(lightBlock), names);
    assert.deepEqual(colours(darkBlock), names);
    assert.equal(lightBlock.get('color-scheme'), 'light');
    assert.equal(darkBlock.get('color-scheme'), 'dark');
    assert.equal(lightBlock.get('accent-color'), 'var(--color-primary)');
  });

  it('draws every role from the palette', () => {
    for (const block of [lightBlock, darkBlock]) {
      for (const [name, value] of block) {
        if (!name.startsWith('--') || /^--(color|space|radius)-|font-size/.test(name)) continue;
        assert.match(value, /^var\(--color-[\w-]+\)$/, name);
      }
    }
  });

  it('meets WCAG AA contrast for every pair the sheets use, in both schemes', () => {
    const failing: string[] = [];
    for (const [fg, bg, minimum, only] of PAIRS) {
      for (const dark of [false, true]) {
        if (only && only !== (dark ? 'dark' : 'light')) continue;
        const ratio = contrast(resolve(`--${fg}`, dark), resolve(`--${bg}`, dark));
        if (ratio < minimum) {
          failing.push(`${fg} on ${bg} (${dark ? 'dark' : 'light'}): ${ratio.toFixed(2)}`);
        }
      }
    }
    assert.deepEqual(failing, []);
  });

  it('computes contrast as WCAG defines it', () => {
    assert.equal(contrast('#000000', '#ffffff'), 21);
    assert.equal(contrast('#777777', '#777777'), 1);
    assert.ok(Math.abs(contrast('#767676', '#ffffff') - 4.54) < 0.01);
  });
});

describe('style sheets', () => {
  it('take every colour from the root properties', () => {
    const literal =
      /#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?)\(|\b(?:white|black|red|green|blue|gray|grey)\b/i;
    const offending: string[] = [];
    for (const file of sheetFiles()) {
      const source = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
      const body = file.endsWith('00-root.css') ? source.replace(/:root\s*\{[^}]*\}/g, '') : source;
      for (const m of body.matchAll(/([\w-]+)\s*:\s*([^;{}]+);/g)) {
        const [, property, value] = m;
        // Shadows are shade, not colour: black at low opacity in both schemes.
        if (property === 'box-shadow') continue;
        if (literal.test(value!)) offending.push(`${file.slice(stylesDir.length + 1)}: ${m[0]}`);
      }
    }
    assert.deepEqual(offending, []);
  });

  it('space things only by the spacing scale', () => {
    const offending: string[] = [];
    for (const file of sheetFiles()) {
      const source = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
      for (const m of source.matchAll(
        /\b((?:padding|margin|gap|row-gap|column-gap)[\w-]*)\s*:\s*([^;{}]+);/g,
      )) {
        // Lengths other than zero only through var(): 0, auto and scale steps.
        if (/(?<![\w-])-?\d*\.?\d+(px|rem|em)\b/.test(m[2]!.replace(/var\([^)]*\)/g, ''))) {
          offending.push(`${file.slice(stylesDir.length + 1)}: ${m[0]}`);
        }
      }
    }
    assert.deepEqual(offending, []);
  });

  it('writes each selector once across the sheets', () => {
    const seen = new Map<string, string>();
    const twice: string[] = [];
    for (const file of sheetFiles()) {
      // Top-level rules only: a media block may rightly restate a selector.
      const source = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
      let depth = 0;
      let text = '';
      for (const ch of source) {
        if (ch === '{') {
          if (depth === 0 && !text.trim().startsWith('@')) {
            const selector = text.trim().replace(/\s+/g, ' ');
            const where = file.slice(stylesDir.length + 1);
            const before = seen.get(selector);
            if (before) twice.push(`${selector}: ${before} and ${where}`);
            else seen.set(selector, where);
          }
          depth += 1;
          text = '';
        } else if (ch === '}') {
          depth -= 1;
          text = '';
        } else if (ch === ';' && depth === 0) {
          text = '';
        } else {
          text += ch;
        }
      }
    }
    assert.deepEqual(twice, []);
  });
});
