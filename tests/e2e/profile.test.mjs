// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles section against one simulated mouse (stored slots white, red and green).
// Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  dismissToasts,
  fill,
  invoke,
  openSection,
  press,
  pressButton,
  saveScreenshots,
  scrollToElement,
  sentCommands,
  sentReports,
  valueOf,
  waitForConnected,
  waitForIdle,
  waitForToast,
} from './harness.mjs';

const session = appSession();
let driver;

const CREATE = 0x0502;
const DELETE = 0x0503;

// Each slot card as [key, "Available"/"Missing", button text, active, danger].
async function cards() {
  return driver.executeScript(
    `return [...document.querySelectorAll('.profile-admin-list > div')].map((card) => {
       const button = card.querySelector('button');
       return [card.querySelector('strong').textContent, card.querySelector('span').textContent,
               button.textContent, card.classList.contains('active'),
               button.classList.contains('danger')];
     });`,
  );
}

// Presses the button of the slot card `key`.
async function pressSlot(key) {
  const button = await driver.executeScript(
    `return [...document.querySelectorAll('.profile-admin-list > div')]
       .find((c) => c.querySelector('strong').textContent === arguments[0])
       .querySelector('button');`,
    key,
  );
  await press(driver, button);
}

const selectProfile = (key) => press(driver, '.profile-row .segments button', key);

const activeProfile = () =>
  driver.executeScript(
    'return document.querySelector(".profile-row .segments button.active").textContent;',
  );
const profiles = () =>
  driver.executeScript(
    'return [...document.querySelectorAll(".profile-row .segments button")].map((b) => b.textContent);',
  );

it('asks twice before deleting, moving the question between slots', async () => {
  driver = session.driver;
  await waitForConnected(driver);
  await openSection(driver, 'Profiles');
  await invoke(driver, 'clear_debug_logs');
  await pressSlot('green');
  await pressSlot('red');
  const shown = await cards();
  assert.deepEqual(shown[2], ['red', 'Available', 'Confirm', true, true]);
  assert.deepEqual(shown[3], ['green', 'Available', 'Delete', true, false]);
  await pressSlot('green');
  assert.deepEqual((await cards())[2], ['red', 'Available', 'Delete', true, false]);
  assert.deepEqual(await sentCommands(driver), [], 'nothing sent yet');

  await pressSlot('green');
  await waitForToast(driver, 'Setting applied.');
  assert.deepEqual(
    (await sentReports(driver)).find(([command]) => command === DELETE),
    [DELETE, [3]],
  );
  assert.deepEqual(await cards(), [
    ['direct', 'Available', '', true, false],
    ['white', 'Available', 'Delete', true, false],
    ['red', 'Available', 'Delete', true, false],
    ['green', 'Missing', 'New', false, false],
    ['blue', 'Missing', 'New', false, false],
    ['cyan', 'Missing', 'New', false, false],
  ]);
  assert.equal(
    await driver
      .executeScript(
        'const b = document.querySelector(".profile-slot-fixed"); return [getComputedStyle(b).visibility, b.getBoundingClientRect().height > 0, b.disabled];',
      )
      .then((v) => v.join()),
    'hidden,true,true',
  );
  await pressSlot('red');
  await dismissToasts(driver);
  await saveScreenshots(driver, 'profiles');
  await pressSlot('white'); // moves the question away from red again
  await pressSlot('blue'); // New clears it
});

it('creates a slot while keeping the selected profile shown', async () => {
  await selectProfile('red');
  await invoke(driver, 'clear_debug_logs');
  await pressSlot('green');
  await waitForToast(driver, 'Setting applied.');
  assert.deepEqual((await sentReports(driver))[0], [CREATE, [3]]);
  assert.equal(await activeProfile(), 'red');
  assert.deepEqual((await profiles()).sort(), ['blue', 'direct', 'green', 'red', 'white']);
  assert.equal(
    (await cards()).every(([, , button]) => button !== 'Confirm'),
    true,
  );
});

it('deleting the selected profile shows direct; deleting another keeps the selection', async () => {
  await pressSlot('red');
  await pressSlot('red');
  await waitForIdle(driver);
  assert.equal(await activeProfile(), 'direct');
  assert.equal((await cards())[2][1], 'Missing');

  await selectProfile('blue');
  await pressSlot('white');
  await pressSlot('white');
  assert.equal(await activeProfile(), 'blue');
  assert.equal((await cards())[1][1], 'Missing');
});

it('clones one profile into another through the YAML text', async () => {
  // Make direct differ from blue, then copy it over.
  await invoke(driver, 'set_polling_rate', { profile: 'direct', pollingRateMs: 8 });
  await invoke(driver, 'set_led_brightness', { profile: 'direct', region: 'logo', brightness: 33 });
  await selectProfile('direct');
  await pressButton(driver, 'Export Configs');
  await waitForToast(driver, 'Profile YAML exported.');
  const text = await valueOf(driver, 'Profile YAML');
  assert.match(text, /^basic:\n  profile: direct\n/);

  await selectProfile('blue');
  assert.equal(await valueOf(driver, 'Profile YAML'), '', 'a profile switch rebuilds the section');
  await fill(driver, 'Profile YAML', text);
  await pressButton(driver, 'Import Configs');
  await waitForToast(driver, 'Profile YAML imported.');
  assert.equal(await valueOf(driver, 'Profile YAML'), '');
  assert.equal(await activeProfile(), 'blue');

  const strip = (bundle) => ({
    basic: { ...bundle.basic, profile: undefined },
    buttonMappings: bundle.buttonMappings.map((m) => ({ ...m, profile: undefined })),
    led: bundle.led.regions,
  });
  const direct = await invoke(driver, 'export_profile_config', { profile: 'direct' });
  const blue = await invoke(driver, 'export_profile_config', { profile: 'blue' });
  assert.equal(blue.basic.pollingRateMs, 8);
  assert.deepEqual(strip(blue), strip(direct));
});

it('refuses an empty text and a text without led before sending anything', async () => {
  await pressButton(driver, 'Export Configs');
  const text = await valueOf(driver, 'Profile YAML');
  await invoke(driver, 'clear_debug_logs');
  await fill(driver, 'Profile YAML', '');
  await pressButton(driver, 'Import Configs');
  await waitForToast(
    driver,
    'Could not parse profile YAML: Profile YAML must be a mapping with basic, buttonMappings and led',
  );
  await fill(
    driver,
    'Profile YAML',
    text.replace(/\nled:\n[\s\S]*?\nprofileInfoHex/, '\nprofileInfoHex'),
  );
  await pressButton(driver, 'Import Configs');
  await waitForToast(driver, "Could not parse profile YAML: Expected an object at 'led'");
  assert.deepEqual(await sentCommands(driver), []);
  await dismissToasts(driver);
  await scrollToElement(driver, '.profile-admin-list + h3');
  await saveScreenshots(driver, 'profiles-yaml', { narrow: false });
});
