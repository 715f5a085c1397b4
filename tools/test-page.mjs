#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the page's unit tests: compiles every ui/test/**/*.test.ts with esbuild into a
// temporary directory (so any node from 18 on runs them, no type stripping needed), then runs
// them with node's test runner.
//
//   node tools/test-page.mjs            every test
//   node tools/test-page.mjs PATTERN    the test files whose path under ui/test holds PATTERN
//                                       (key_names, sections/basic/); when no file's does, the
//                                       tests whose name matches PATTERN as a regular
//                                       expression; a pattern that selects no test fails
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'ui');
const esbuild = createRequire(join(ui, 'package.json'))('esbuild');

const args = process.argv.slice(2);
if (args.length > 1 || args[0]?.startsWith('-')) {
  console.error('usage: tools/test-page.mjs [PATTERN]');
  process.exit(2);
}
const pattern = args[0];

// Test files in ui/test and its subfolders, which mirror ui/src.
const allTests = readdirSync(join(ui, 'test'), { recursive: true })
  .filter((f) => /\.test\.tsx?$/.test(f))
  .sort();
const byFile = pattern ? allTests.filter((f) => f.split(sep).join('/').includes(pattern)) : [];
const tests = byFile.length ? byFile : allTests;
const namePattern = pattern && !byFile.length ? pattern : null;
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
  // A name pattern leaves the other tests skipped: a second report, in TAP, tells whether
  // any test ran at all.
  const tally = join(out, 'tally.tap');
  const filter = namePattern
    ? [
        `--test-name-pattern=${namePattern}`,
        `--test-reporter=${process.stdout.isTTY ? 'spec' : 'tap'}`,
        '--test-reporter-destination=stdout',
        '--test-reporter=tap',
        `--test-reporter-destination=${tally}`,
      ]
    : [];
  // Tests of the style sheets and the sources read them from TAVRIK_UI_DIR.
  const run = spawnSync(process.execPath, ['--test', ...filter, ...files], {
    stdio: 'inherit',
    env: { ...process.env, TAVRIK_UI_DIR: ui },
  });
  process.exitCode = run.status ?? 1;
  if (namePattern && run.status === 0) {
    const count = (key) =>
      Number(readFileSync(tally, 'utf8').match(new RegExp(`^# ${key} (\\d+)$`, 'm'))?.[1] ?? 0);
    if (count('pass') + count('fail') === 0) {
      console.error(`test-page: no test file or test name matches ${pattern}`);
      process.exitCode = 1;
    }
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
