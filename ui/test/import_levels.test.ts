// SPDX-License-Identifier: GPL-3.0-or-later
// The page's folders stand on levels, and an import points down only (or stays in its own
// folder): the bridge, then the formats, then the page model and what a section build owns
// (app/*.ts), then the widgets and the 3D view, then the sections, then the shell, and the
// entry point on top. Read from the sources, so a new upward import fails here.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, normalize } from 'node:path/posix';
import { describe, it } from 'node:test';

const ui = process.env.TAVRIK_UI_DIR;
if (!ui) throw new Error('TAVRIK_UI_DIR names the ui/ directory (tools/test-page.mjs sets it)');

// Each group of files (by its path under ui/src) and its level, lowest first.
const GROUPS: { group: string; level: number; holds: (path: string) => boolean }[] = [
  { group: 'bridge', level: 0, holds: (p) => p.startsWith('bridge/') },
  { group: 'app/formats', level: 1, holds: (p) => p.startsWith('app/formats/') },
  { group: 'app', level: 2, holds: (p) => /^app\/[^/]+$/.test(p) },
  { group: 'app/widgets', level: 3, holds: (p) => p.startsWith('app/widgets/') },
  { group: 'app/mouse3d', level: 3, holds: (p) => p.startsWith('app/mouse3d/') },
  { group: 'app/sections', level: 4, holds: (p) => p.startsWith('app/sections/') },
  { group: 'app/shell', level: 5, holds: (p) => p.startsWith('app/shell/') },
  { group: 'main', level: 6, holds: (p) => /^[^/]+$/.test(p) },
];

function groupOf(path: string) {
  return GROUPS.find((g) => g.holds(path)) ?? null;
}

// The relative module names one source imports or re-exports, static and dynamic.
function importedNames(source: string): string[] {
  const names: string[] = [];
  const patterns = [
    /\b(?:import|export)\s[^'";]*?\bfrom\s*['"]([^'"]+)['"]/g,
    /\bimport\s*['"]([^'"]+)['"]/g,
    /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g,
  ];
  for (const pattern of patterns) {
    for (const m of source.matchAll(pattern)) {
      if (m[1]!.startsWith('.')) names.push(m[1]!);
    }
  }
  return names;
}

// Why `from` (a path under ui/src) may not import `name`, or null when it may.
function refusal(from: string, name: string): string | null {
  const target = normalize(join(dirname(from), name));
  const mine = groupOf(from);
  const theirs = groupOf(target);
  if (!mine) return `${from} stands on no level`;
  if (target.startsWith('..') || !theirs) return `${from} imports ${name}, outside the levels`;
  if (mine.group === theirs.group) return null;
  if (theirs.level < mine.level) return null;
  return `${from} (${mine.group}, level ${mine.level}) imports ${target} (${theirs.group}, level ${theirs.level})`;
}

describe('import levels', () => {
  it('refuse an import up or sideways and allow one down or within the folder', () => {
    const cases: [string, string, boolean][] = [
      ['app/widgets/select.tsx', '../sections/section', false],
      ['app/widgets/select.tsx', '../shell/view', false],
      ['app/mouse3d/viewer.tsx', '../sections/section', false],
      ['app/mouse3d/viewer.tsx', '../shell/shell', false],
      ['app/mouse3d/viewer.tsx', '../widgets/select', false],
      ['app/formats/key_names.ts', '../page_model', false],
      ['app/page_model.ts', './widgets/inputs', false],
      ['bridge/index.ts', '../app/page_model', false],
      ['app/sections/basic/view.tsx', '../../shell/view', false],
      ['app/widgets/select.tsx', '../section_build', true],
      ['app/mouse3d/viewer.tsx', './frame_plan', true],
      ['app/sections/basic/view.tsx', '../section', true],
      ['app/sections/basic/view.tsx', '../../widgets/inputs', true],
      ['app/shell/view.tsx', '../sections/index', true],
      ['main.tsx', './app/shell/view', true],
    ];
    for (const [from, name, allowed] of cases) {
      assert.equal(refusal(from, name) === null, allowed, `${from} -> ${name}`);
    }
  });

  it('finds static, type-only, re-exported, side-effect and dynamic imports', () => {
    const source = [
      "import { a } from './a';",
      "import type {\n  B,\n} from '../b';",
      "export { c } from './c';",
      "import './d.css';",
      "const e = await import('./e');",
      "import { signal } from '@preact/signals';",
    ].join('\n');
    assert.deepEqual(importedNames(source).sort(), ['../b', './a', './c', './d.css', './e']);
  });

  it('hold for every source of the page', () => {
    const src = join(ui, 'src');
    const files = readdirSync(src, { recursive: true, encoding: 'utf8' })
      .map((f) => f.split('\\').join('/'))
      .filter((f) => /\.tsx?$/.test(f))
      .sort();
    assert.ok(files.includes('app/widgets/select.tsx') && files.includes('main.tsx'));
    const refused = files.flatMap((file) =>
      importedNames(readFileSync(join(src, file), 'utf8'))
        .map((name) => refusal(file, name))
        .filter((r) => r !== null),
    );
    assert.deepEqual(refused, []);
  });
});
