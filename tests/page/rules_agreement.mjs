#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// The page and the native side apply the same rules where both check what the user enters:
// the DPI range and the most stages (the Basic section against the DPI commands), and the
// key names with how a key text is read (the key editor against tavrikctl's button verb),
// and the lines a restore plan is shown in (the Profiles section against tavrikctl
// restore).
// The page's modules are bundled with esbuild; the native side's rules come from
// native_rules_probe.
//   rules_agreement.mjs PROBE
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const probe = process.argv[2];
if (!probe) {
  console.error('usage: rules_agreement.mjs PROBE');
  process.exit(2);
}
const ui = join(resolve(dirname(fileURLToPath(import.meta.url)), '..', '..'), 'ui');
const esbuild = createRequire(join(ui, 'package.json'))('esbuild');
const out = mkdtempSync(join(tmpdir(), 'tavrik-rules-'));
let page;
try {
  await esbuild.build({
    absWorkingDir: ui,
    stdin: {
      contents:
        "export { keyNameCodes, readKeyName } from './src/app/formats/key_names';\n" +
        "export { DPI_MAX, DPI_MIN, MAX_STAGES } from './src/app/sections/basic/rules';\n" +
        "export { describePlan } from './src/app/sections/profiles/backup_rules';\n",
      resolveDir: ui,
      loader: 'ts',
    },
    outfile: join(out, 'rules.mjs'),
    bundle: true,
    format: 'esm',
    platform: 'node',
    // The YAML package the backup rules use is CommonJS and requires Node's modules.
    banner: {
      js: "import { createRequire } from 'node:module'; const require = createRequire(import.meta.url);",
    },
    target: 'node18',
    logLevel: 'warning',
  });
  page = await import(pathToFileURL(join(out, 'rules.mjs')).href);
} finally {
  rmSync(out, { recursive: true, force: true });
}

// The native side's rules, and the code it reads for each of `texts`.
function native(texts) {
  const run = spawnSync(probe, { input: texts.map((t) => `${t}\n`).join(''), encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${probe} failed: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

const failures = [];
const agree = (what, pageValue, nativeValue) => {
  const a = JSON.stringify(pageValue);
  const b = JSON.stringify(nativeValue);
  if (a !== b) failures.push(`${what}: the page has ${a}, the native side ${b}`);
};

const rules = native([]);
agree('lowest DPI', page.DPI_MIN, rules.dpiMin);
agree('highest DPI', page.DPI_MAX, rules.dpiMax);
agree('most DPI stages', page.MAX_STAGES, rules.maxStages);

const pageNames = Object.fromEntries([...page.keyNameCodes()].sort(([a], [b]) => (a < b ? -1 : 1)));
const nativeNames = rules.keyNames;
for (const name of new Set([...Object.keys(pageNames), ...Object.keys(nativeNames)])) {
  agree(`key name "${name}"`, pageNames[name] ?? null, nativeNames[name] ?? null);
}

// Each name as a user may write it, and codes at and past the edges.
const texts = new Set();
for (const name of [...Object.keys(pageNames), ...Object.keys(nativeNames)]) {
  texts.add(name);
  texts.add(name.toUpperCase());
  texts.add(name.replace(/_/g, ' '));
  texts.add(`-${name.replace(/_/g, '--')}.`);
}
for (const text of [
  ...['', '_', ' ', 'f0', 'f25', 'kp_10', 'numpad_0', 'a1', 'left ctrl shift', 'ctrl'],
  ...['0', '4', '+4', '255', '256', '00000255', '99999999', '+', '-4', '4.0', '1e2'],
  ...['0x0', '0x04', '0x+1F', '0xff', '0x100', '0x0000ffff', '0xFFFFFFFF', '0X1f', '0x', '0xg'],
]) {
  texts.add(text);
}
const list = [...texts];
const read = native(list).read;
list.forEach((text, i) => agree(`the code read for "${text}"`, page.readKeyName(text), read[i]));

// Restore plans with each kind of change alone, all of them, and none.
const noChange = {
  profilesCreated: [],
  profilesOverwritten: [],
  profilesUnchanged: [],
  macrosAdded: [],
  macrosReplaced: [],
  macrosUnchanged: [],
  macrosKept: [],
  sensorChanged: false,
  steps: [],
};
const kinds = Object.keys(noChange).filter(
  (key) => Array.isArray(noChange[key]) && key !== 'steps',
);
const plans = [
  noChange,
  { ...noChange, sensorChanged: true },
  ...kinds.map((key) => ({ ...noChange, [key]: ['red', '1', 'white'] })),
  Object.fromEntries(
    Object.entries(noChange).map(([key, value]) => [
      key,
      key === 'steps' ? [] : Array.isArray(value) ? ['direct', 'blue'] : true,
    ]),
  ),
];
const described = spawnSync(probe, ['plans'], { input: JSON.stringify(plans), encoding: 'utf8' });
if (described.status !== 0) throw new Error(`${probe} plans failed: ${described.stderr}`);
JSON.parse(described.stdout).forEach((lines, i) =>
  agree(`the lines of plan ${JSON.stringify(plans[i])}`, page.describePlan(plans[i]), lines),
);

if (failures.length) {
  console.error(failures.join('\n'));
  console.error(`${failures.length} disagreements`);
  process.exit(1);
}
console.log(
  `rules agree: the DPI range and stages, ${list.length} key texts, ${plans.length} restore plans`,
);
