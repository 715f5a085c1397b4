#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Lints the page (ui/src and ui/test) with ESLint and typescript-eslint, under the rules of
// ui/eslint.config.mjs. The linter is its own package in ui/lint/ (tools/install-deps installs
// it); without it the check is skipped with exit status 77, which ctest reports as skipped.
//
//   node tools/lint-page.mjs [ESLINT-ARGS...]
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const SKIPPED = 77;

const ui = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'ui');

let eslintPackage;
try {
  eslintPackage = createRequire(join(ui, 'lint', 'package.json')).resolve('eslint/package.json');
} catch {
  console.log('lint-page: ui/lint/node_modules has no ESLint (run tools/install-deps); not linted');
  process.exit(SKIPPED);
}

const args = process.argv.slice(2);
const run = spawnSync(
  process.execPath,
  [join(dirname(eslintPackage), 'bin', 'eslint.js'), '--max-warnings', '0', ...args, 'src', 'test'],
  { cwd: ui, stdio: 'inherit' },
);
process.exitCode = run.status ?? 1;
