#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own YAML formats on the command line, for the tests that pass files between the
// app and tavrikctl: the page's profile_yaml.ts and macro_text.ts, bundled with esbuild.
//   page_yaml.mjs profile-write BUNDLE.json   Profile YAML of a bundle, on standard output
//   page_yaml.mjs profile-read FILE.yaml      the bundle the page reads from it, as JSON
//   page_yaml.mjs macros-write MACROS.json    All macros YAML of [{macroId, operations}]
//   page_yaml.mjs macros-read FILE.yaml       what Import All would write, as such JSON
//   page_yaml.mjs backup-read FILE.yaml       the whole-mouse backup the page reads, as JSON
//   page_yaml.mjs backup-write BACKUP.json    that backup written as the page writes it
//   page_yaml.mjs consumer-names              the Button list's consumer controls: CODE NAME
//                                             lines, the name in snake case
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const ui = join(resolve(dirname(fileURLToPath(import.meta.url)), '..', '..'), 'ui');
const esbuild = createRequire(join(ui, 'package.json'))('esbuild');
const out = mkdtempSync(join(tmpdir(), 'tavrik-page-yaml-'));
let formats;
try {
  await esbuild.build({
    absWorkingDir: ui,
    stdin: {
      contents:
        "export * from './src/app/formats/profile_yaml';\n" +
        "export * from './src/app/formats/macro_text';\n" +
        "export { backupToYaml, readBackup } from './src/app/sections/profiles/backup_rules';\n" +
        "export { consumerUsageName } from './src/app/formats/hid_usage_names';\n",
      resolveDir: ui,
      loader: 'ts',
    },
    outfile: join(out, 'formats.mjs'),
    bundle: true,
    format: 'esm',
    platform: 'node',
    target: 'node18',
    logLevel: 'warning',
    banner: {
      js: "import { createRequire } from 'node:module'; const require = createRequire(import.meta.url);",
    },
  });
  formats = await import(pathToFileURL(join(out, 'formats.mjs')).href);
} finally {
  rmSync(out, { recursive: true, force: true });
}

const [action, file] = process.argv.slice(2);
const text = file === undefined ? '' : readFileSync(file, 'utf8');
if (action === 'consumer-names') {
  for (let code = 0; code <= 0xffff; code++) {
    const name = formats.consumerUsageName(code);
    if (name) console.log(`0x${code.toString(16).padStart(4, '0')} ${name.toLowerCase().replace(/\W+/g, '_')}`);
  }
} else if (action === 'profile-write') {
  process.stdout.write(formats.profileToYaml(JSON.parse(text)));
} else if (action === 'profile-read') {
  process.stdout.write(JSON.stringify(formats.parseProfileYaml(text)) + '\n');
} else if (action === 'macros-write') {
  process.stdout.write(formats.allMacrosToYaml(JSON.parse(text)));
} else if (action === 'backup-read') {
  process.stdout.write(JSON.stringify(formats.readBackup(text)) + '\n');
} else if (action === 'backup-write') {
  process.stdout.write(formats.backupToYaml(JSON.parse(text)));
} else if (action === 'macros-read') {
  const macros = formats
    .parseAllMacrosYaml(text)
    .map((entry) => formats.importedMacro(entry))
    .filter((m) => m !== null);
  process.stdout.write(JSON.stringify(macros) + '\n');
} else {
  console.error(`unknown action ${action}`);
  process.exit(2);
}
