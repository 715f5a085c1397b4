// SPDX-License-Identifier: GPL-3.0-or-later
// The page's lint: only rules that catch faults the compiler lets through (promises left
// unhandled or handed where nothing waits for them, awaits of what is not a promise), no
// style; Prettier owns the layout. Run it with `npm run lint` (tools/lint-page.mjs).
//
// typescript-eslint and the TypeScript 5 its type-aware rules need live in ui/lint/ (the
// page's own TypeScript 7 has no JavaScript API), so they are loaded from there.
import { createRequire } from 'node:module';

const tseslint = createRequire(new URL('./lint/package.json', import.meta.url))(
  'typescript-eslint',
);

export default tseslint.config(
  { ignores: ['node_modules/', 'lint/', 'dist/'] },
  {
    files: ['src/**/*.{ts,tsx}', 'test/**/*.{ts,tsx}'],
    languageOptions: {
      parser: tseslint.parser,
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { '@typescript-eslint': tseslint.plugin },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      '@typescript-eslint/no-floating-promises': [
        'error',
        {
          // node:test's describe() and it() return promises the runner itself waits for.
          allowForKnownSafeCalls: [
            { from: 'package', package: 'node:test', name: ['describe', 'it'] },
          ],
        },
      ],
      '@typescript-eslint/no-misused-promises': 'error',
      '@typescript-eslint/await-thenable': 'error',
    },
  },
);
