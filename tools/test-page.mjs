#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the page's unit tests: compiles every ui/test/**/*.test.ts with esbuild into a
// temporary directory (so any node from 18 on runs them, no type stripping needed), then runs
// them with node's test runner.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'ui');
const esbuild = createRequire(join(ui, 'package.json'))('esbuild');

// Test files in ui/test and its subfolders, which mirror ui/src.
const tests = readdirSync(join(ui, 'test'), { recursive: true })
  .filter((f) => /\.test\.tsx?$/.test(f))
  .sort();
const out = mkdtempSync(join(tmpdir(), 'tavrik-page-tests-'));
try {
  await esbuild.build({
    absWorkingDir: ui,
    entryPoints: tests.map((f) => join('test', f)),
    outdir: out,
    // Keeps the folders, so that tests of the same name in different folders do not collide.
    outbase: 'test',
    outExtension: { '.js': '.mjs' },
    bundle: true,
    format: 'esm',
    platform: 'node',
    target: 'node18',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    logLevel: 'warning',
    // CommonJS packages in the bundle (yaml's node build) may require node's own modules.
    banner: {
      js: "import { createRequire } from 'node:module'; const require = createRequire(import.meta.url);",
    },
  });
  const files = readdirSync(out, { recursive: true })
    .filter((f) => f.endsWith('.mjs'))
    .sort()
    .map((f) => join(out, f));
  // Tests of the style sheets read their sources from TAVRIK_UI_DIR.
  const run = spawnSync(process.execPath, ['--test', ...files], {
    stdio: 'inherit',
    env: { ...process.env, TAVRIK_UI_DIR: ui },
  });
  process.exitCode = run.status ?? 1;
} finally {
  rmSync(out, { recursive: true, force: true });
}
