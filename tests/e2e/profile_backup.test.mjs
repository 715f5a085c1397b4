// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles section's whole-mouse panel against one simulated mouse: a backup through
// the save dialog, the mouse reset, the restore's changes shown and written on a second
// press, the mouse backed up again to the same file; a write refused midway; and the
// page's file and tavrikctl's read by each other. The test build answers its dialogs
// through TAVRIK_TEST_FILE_DIALOG (see files.test.mjs). Runs inside
// `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'node:test';

import {
  appSession,
  dismissToasts,
  fileDialog,
  freshOutputDir,
  injectFault,
  invoke,
  openSection,
  pressButton,
  saveScreenshots,
  sentCommands,
  toastLog,
  recordToasts,
  waitForConnected,
  waitForToast,
} from './harness.mjs';

const dir = freshOutputDir('profile-backup');
const { control, answer, asked } = fileDialog(dir);
process.env.TAVRIK_TEST_FILE_DIALOG = control; // read by the app this suite starts

const session = appSession();
let driver;
const tavrikctl = (...args) =>
  execFileSync(process.env.TAVRIK_TAVRIKCTL, args, { encoding: 'utf8', stdio: 'pipe' });

const planLines = () =>
  driver.executeScript(
    'return [...document.querySelectorAll(".backup-plan li")].map((li) => li.textContent);',
  );

async function backUp(file) {
  answer(file);
  await pressButton(driver, 'Back up the whole mouse…');
  await waitForToast(driver, `Saved ${file.split('/').at(-1)}.`);
  return readFileSync(file, 'utf8');
}

async function chooseRestore(file, toast) {
  answer(file);
  await pressButton(driver, 'Restore…');
  await waitForToast(driver, toast);
}

// Erases the macros, deletes a slot, changes settings.
async function resetMouse() {
  await invoke(driver, 'reset_macro_flash');
  await invoke(driver, 'delete_profile', { profile: 'white', nextProfile: 'direct' });
  await invoke(driver, 'set_sensor_lift_mode', { liftMode: 'none' });
  await invoke(driver, 'set_dpi_xy', { profile: 'direct', x: 400, y: 400 });
  await invoke(driver, 'set_scroll_mode', { profile: 'red', mode: 'freespin' });
}

it('backs up the mouse, restores it after a reset, and it backs up the same again', async () => {
  driver = session.driver;
  await waitForConnected(driver);
  // Something worth keeping: two macros, a lift mode, a profile's stages.
  const macro = (macroId, key) =>
    invoke(driver, 'set_macro_definition', {
      macroId,
      definition: {
        macroId,
        operations: [
          { category: 'keyboard', payload: { key, is_up: false } },
          { category: 'delay', payload: { value: 300 } },
          { category: 'keyboard', payload: { key, is_up: true } },
        ],
      },
    });
  await macro(3, 4);
  await macro(21, 5);
  await invoke(driver, 'set_sensor_lift_mode', { liftMode: 'asym_12' });
  await invoke(driver, 'set_dpi_stages', {
    profile: 'white',
    dpiStages: [
      [450, 450],
      [900, 900],
    ],
    activeStage: 1,
  });
  await openSection(driver, 'Profiles');

  const before = await backUp(join(dir, 'before.yaml'));
  assert.match(asked(), /^save tavrik-backup-basilisk-v3-pro-\d{4}-\d{2}-\d{2}\.yaml$/);
  assert.match(before, /^version: 1\nmodel: Razer Basilisk V3 Pro\nprofiles:\n {2}direct:\n/);

  await resetMouse();
  await openSection(driver, 'Basic');
  await openSection(driver, 'Profiles');
  await chooseRestore(join(dir, 'before.yaml'), 'Check the changes, then press Restore.');
  assert.deepEqual(await planLines(), [
    'Profiles created: white',
    'Profiles overwritten: direct, red',
    'Profiles unchanged: green',
    'Macros added: 1, 3, 21',
    'Sensor settings: changed',
  ]);
  await dismissToasts(driver);
  await saveScreenshots(driver, 'profiles-backup-plan', { show: '.backup-plan' });

  await pressButton(driver, 'Restore');
  await dismissToasts(driver);
  await saveScreenshots(driver, 'profiles-backup-confirm', { show: '.backup-plan', narrow: false });
  await pressButton(driver, 'Confirm Restore');
  await waitForToast(driver, 'Backup restored; the mouse now holds what the backup holds.');

  const after = await backUp(join(dir, 'after.yaml'));
  assert.equal(after, before, 'the mouse after the restore backs up as before the reset');
});

it("reads tavrikctl's file as its own, and tavrikctl reads the page's", async () => {
  const cli = join(dir, 'cli.yaml');
  tavrikctl('backup', cli);
  await chooseRestore(cli, 'The mouse already holds everything in the backup; nothing to restore.');
  assert.deepEqual(await planLines(), [
    'Profiles unchanged: direct, white, red, green',
    'Macros unchanged: 1, 3, 21',
    'Sensor settings: unchanged',
  ]);
  await pressButton(driver, 'Close');
  const out = tavrikctl('restore', join(dir, 'before.yaml'));
  assert.match(out, /The mouse already holds everything in the backup; nothing to restore\./);
});

it('says what was restored and what not when a write is refused midway', async () => {
  await resetMouse();
  await openSection(driver, 'Basic');
  await openSection(driver, 'Profiles');
  await chooseRestore(join(dir, 'before.yaml'), 'Check the changes, then press Restore.');
  await recordToasts(driver);
  // The first profile's first write, its scroll mode (0x0214).
  injectFault({ device: 0, command: 0x0214, status: 3 });
  await pressButton(driver, 'Restore');
  await pressButton(driver, 'Confirm Restore');
  const stopped =
    'Restoring profile direct failed: Device reported command failure. Restored: slot white, ' +
    'macro 1, macro 21, macro 3. Not restored: profile direct (may be partly written), profile white, ' +
    'profile red, the sensor settings.';
  await waitForToast(driver, stopped);
  assert.ok((await toastLog(driver)).some((t) => t.text === stopped));
  // What it says was restored shows: the new slot is available again.
  const white = await driver.executeScript(
    `return [...document.querySelectorAll('.profile-admin-list > div')]
       .find((c) => c.querySelector('strong').textContent === 'white')
       .querySelector('span').textContent;`,
  );
  assert.equal(white, 'Available');
  // Restoring again finishes the job.
  await chooseRestore(join(dir, 'before.yaml'), 'Check the changes, then press Restore.');
  await pressButton(driver, 'Restore');
  await pressButton(driver, 'Confirm Restore');
  await waitForToast(driver, 'Backup restored; the mouse now holds what the backup holds.');
  assert.equal(
    await backUp(join(dir, 'again.yaml')),
    readFileSync(join(dir, 'before.yaml'), 'utf8'),
  );
});

it('refuses a broken file with its line, before reading the mouse', async () => {
  const broken = join(dir, 'broken.yaml');
  writeFileSync(
    broken,
    readFileSync(join(dir, 'before.yaml'), 'utf8').replace('  direct:\n', '  direct: [\n'),
  );
  await invoke(driver, 'clear_debug_logs');
  await recordToasts(driver);
  answer(broken);
  await pressButton(driver, 'Restore…');
  const log = (await toastLog(driver)).map((t) => t.text);
  assert.ok(
    log.some((t) =>
      /^Cannot restore broken\.yaml: Could not parse the backup YAML: .* at line \d+, column \d+; nothing was restored$/.test(
        t,
      ),
    ),
    log.join('\n'),
  );
  assert.deepEqual(await sentCommands(driver), []);
  await dismissToasts(driver);
  await saveScreenshots(driver, 'profiles-backup-panel', { show: '.backup-panel' });
});
