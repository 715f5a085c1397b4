// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the YAML text areas to files and opening files into them, through the desktop's
// dialogs. The test build answers its dialogs through TAVRIK_TEST_FILE_DIALOG: the file it
// names holds the path the "user" picks (empty: cancel), and NAME.asked records what was
// asked. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'node:test';

import {
  appFiles,
  appSession,
  fileDialog,
  fill,
  freshOutputDir,
  invoke,
  openSection,
  pressButton,
  sentCommands,
  toastTexts,
  valueOf,
  waitForConnected,
  waitForToast,
} from './harness.mjs';

const dir = freshOutputDir('files');
// The next dialog picks `path` ('' cancels it) with `answer`.
const { control, answer, asked } = fileDialog(dir);
process.env.TAVRIK_TEST_FILE_DIALOG = control; // read by the app this suite starts

const session = appSession();
let driver;

it('saves the exported profile YAML to a file and opens it again unchanged', async () => {
  driver = session.driver;
  await waitForConnected(driver);
  await openSection(driver, 'Profiles');
  await pressButton(driver, 'Export Configs');
  await waitForToast(driver, 'Profile YAML exported.');
  const exported = await valueOf(driver, 'Profile YAML');

  const file = join(dir, 'backup.yaml');
  answer(file);
  await pressButton(driver, 'Save to file…');
  await waitForToast(driver, 'Saved backup.yaml.');
  assert.equal(asked(), 'save tavrik-profile-direct.yaml');
  assert.equal(readFileSync(file, 'utf8'), exported);

  await invoke(driver, 'clear_debug_logs');
  await fill(driver, 'Profile YAML', 'something else');
  await pressButton(driver, 'Open file…');
  await waitForToast(driver, 'Opened backup.yaml.');
  assert.equal(asked(), 'open');
  assert.equal(await valueOf(driver, 'Profile YAML'), exported);
  assert.deepEqual(await sentCommands(driver), [], 'opening a file sends nothing');
});

it('shows why a file cannot be opened or saved, and keeps the text', async () => {
  writeFileSync(join(dir, 'latin1.yaml'), Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]));
  mkdirSync(join(dir, 'folder'), { recursive: true });
  await fill(driver, 'Profile YAML', 'kept');
  const failures = [
    [
      'Open file…',
      join(dir, 'missing.yaml'),
      'Could not open missing.yaml: No such file or directory',
    ],
    [
      'Open file…',
      join(dir, 'latin1.yaml'),
      'Could not open latin1.yaml: the file is not UTF-8 text',
    ],
    ['Open file…', join(dir, 'folder'), 'Could not open folder: Is a directory'],
    [
      'Save to file…',
      join(dir, 'no', 'such', 'out.yaml'),
      'Could not save out.yaml: No such file or directory',
    ],
  ];
  for (const [button, path, message] of failures) {
    answer(path);
    await pressButton(driver, button);
    await waitForToast(driver, message);
  }
  assert.equal(await valueOf(driver, 'Profile YAML'), 'kept');
});

it('writes nothing and says nothing when the dialog is cancelled', async () => {
  const before = readdirSync(dir).sort();
  const toasts = (await toastTexts(driver)).length;
  answer('');
  await pressButton(driver, 'Save to file…');
  assert.match(asked(), /^save /);
  await pressButton(driver, 'Open file…');
  assert.equal(asked(), 'open');
  assert.deepEqual(
    readdirSync(dir)
      .filter((f) => !f.startsWith('dialog-answer'))
      .sort(),
    before.filter((f) => !f.startsWith('dialog-answer')),
  );
  assert.ok((await toastTexts(driver)).length <= toasts);
  assert.equal(await valueOf(driver, 'Profile YAML'), 'kept');
});

it('saves all macros under the suggested macros name', async () => {
  await openSection(driver, 'Macros');
  await pressButton(driver, 'Export All');
  await waitForToast(driver, 'All macros exported.');
  const file = join(dir, 'macros.yaml');
  answer(file);
  await pressButton(driver, 'Save to file…');
  await waitForToast(driver, 'Saved macros.yaml.');
  assert.equal(asked(), 'save tavrik-macros.yaml');
  assert.equal(readFileSync(file, 'utf8'), await valueOf(driver, 'All macros YAML'));
});

it('leaves the test hook out of the production binary', () => {
  const hook = Buffer.from('TAVRIK_TEST_FILE_DIALOG');
  const holds = (files) => files.some((file) => readFileSync(file).includes(hook));
  assert.equal(holds(appFiles()), true);
  assert.equal(holds(appFiles('TAVRIK_PRODUCTION_APP')), false);
  assert.ok(existsSync(control));
});
