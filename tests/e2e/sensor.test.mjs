// SPDX-License-Identifier: GPL-3.0-or-later
// The Sensor section against one simulated mouse: the derived parameters in the page's own
// fields, what the buttons write, and calibration with its S key. Runs inside
// `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  By,
  click,
  field,
  fill,
  invoke,
  openSection,
  pressButton,
  saveScreenshots,
  sentArgs,
  simState,
  typeInto,
  valueOf,
  waitForConnected,
  waitForIdle,
  waitForToast,
  waitForToastsGone,
} from './harness.mjs';

const session = appSession();
let driver;

const WRITE_BLOCK_A = 0x0b05;
const sensor = () => simState().sensor;

// The two parameter fields as the page shows them.
async function params() {
  return [await valueOf(driver, 'Param A'), await valueOf(driver, 'Param B')];
}

// Replaces a text field's text by typing it.
async function typeText(label, text) {
  await typeInto(driver, await field(driver, label), text);
}

const slide = (label, value) => fill(driver, label, String(value));

async function asymmetric(on) {
  const box = await driver.findElement(By.css('.sensor-slider-grid .check-row input'));
  if ((await box.isSelected()) !== on) await click(driver, box);
}

async function activeModes() {
  return driver.executeScript(
    'return Array.from(document.querySelectorAll(".sensor-mode-grid button.active"), (b) => b.textContent);',
  );
}

it('loads the sensor and shows the blocks derived from its calibration values', async () => {
  driver = session.driver;
  await waitForConnected(driver);
  await openSection(driver, 'Sensor');
  assert.equal(
    await driver.findElement(By.css('.sensor-section .panel > p.subtle:nth-of-type(2)')).getText(),
    'Device mode: normal. Lift sensor enabled: false.',
  );
  assert.equal(await valueOf(driver, 'Retrieved calib data'), '[48,13,0,2,13,5,15,10]');
  assert.deepEqual(await params(), ['[36,0,19,8,19,5,15,10]', '[]']);
  assert.deepEqual(await activeModes(), ['Smart: 2']);
});

it('derives the parameters from the sliders, the flag and the calibration values', async () => {
  const land = await field(driver, 'Land');
  assert.equal(await land.isEnabled(), false, 'Land waits for Asymmetric');
  await slide('Lift', 7);
  await asymmetric(true);
  assert.equal(await land.isEnabled(), true);
  await slide('Land', 2);
  assert.deepEqual(await params(), ['[24,56,25,136,25,0,14,8]', '[44,0,15,15,13]']);
  await asymmetric(false);
  assert.deepEqual(await params(), ['[24,56,25,8,25,0,14,8]', '[]'], 'unchecked: Param B empties');
  await slide('Lift', 1);
  assert.deepEqual(await params(), ['[48,0,13,8,13,5,15,15]', '[]']);
  await slide('Lift', 10);
  assert.deepEqual(await params(), ['[12,56,31,8,31,0,14,8]', '[]']);

  await typeText('Retrieved calib data', '[5, 250, 9, 200]');
  await slide('Lift', 3);
  await asymmetric(true);
  await slide('Land', 10);
  assert.deepEqual(await params(), ['[6,9,249,136,249,15,15,10]', '[8,56,249,249,8]']);
  assert.equal(
    await valueOf(driver, 'Retrieved calib data'),
    '[5, 250, 9, 200]',
    'typing stays as typed',
  );

  await typeText('Retrieved calib data', '[40,10,0]');
  await slide('Lift', 4);
  assert.deepEqual(
    await params(),
    ['[6,9,249,136,249,15,15,10]', '[8,56,249,249,8]'],
    'three values derive nothing',
  );
  await asymmetric(false);
  await pressButton(driver, 'Razer');
  assert.equal(await valueOf(driver, 'Retrieved calib data'), '[48,13,0,2]');
  assert.deepEqual(await params(), ['[36,0,19,8,19,5,15,10]', '[]']);
});

it('sends the blocks as shown, and shows the mouse’s error for a short one', async () => {
  await invoke(driver, 'clear_debug_logs');
  await typeText('Param A', '12');
  await pressButton(driver, 'Set Params');
  assert.deepEqual(await sentArgs(driver, WRITE_BLOCK_A), [[0, 4, 36, 0, 19, 8, 19, 5, 15, 10]]);
  assert.deepEqual(sensor().firstSetBlockA, [36, 0, 19, 8, 19, 5, 15, 10]);

  await typeText('Param A', '[1,2,3]');
  await pressButton(driver, 'Set Params');
  await waitForToast(driver, 'Sensor config A must contain exactly 8 bytes');
  assert.equal(await valueOf(driver, 'Param A'), '[1,2,3]');

  // Writing block A of the first set replaced the calibration values the mouse reports.
  await pressButton(driver, 'Razer');
  await slide('Lift', 7);
  await asymmetric(true);
  await slide('Land', 2);
  await pressButton(driver, 'Set Params');
  assert.deepEqual(sensor().secondSetBlockA, [24, 56, 25, 136, 25, 0, 14, 8]);
  assert.deepEqual(sensor().blockB, [44, 0, 15, 15, 13]);
  await waitForToast(driver, 'Sensor parameters applied.');
});

it('writes a lift mode and shows it active; none shows no active mode', async () => {
  await pressButton(driver, 'Smart Asym: 2-3');
  assert.equal(sensor().liftCode, 0x0202);
  assert.deepEqual(await activeModes(), ['Smart Asym: 2-3']);
  await waitForToast(driver, 'Sensor lift mode applied.');

  await invoke(driver, 'set_sensor_lift_mode', { liftMode: 'none' });
  await pressButton(driver, 'From Calib');
  assert.deepEqual(await activeModes(), []);
});

it('starts calibration in driver mode, and S in a text field of the section stops it', async () => {
  await pressButton(driver, 'Start Calibration');
  assert.equal(simState().deviceMode, 3);
  assert.equal(sensor().calibrating, true);
  assert.match(
    await driver.findElement(By.css('.sensor-section .panel > p.subtle:nth-of-type(2)')).getText(),
    /^Device mode: driver\./,
  );
  await waitForToast(driver, 'Sensor calibration started.');

  const before = await valueOf(driver, 'Param B');
  await (await field(driver, 'Param B')).sendKeys('S');
  await waitForIdle(driver);
  assert.equal(simState().deviceMode, 0);
  assert.equal(sensor().calibrating, false);
  assert.equal(await valueOf(driver, 'Param B'), before, 'the key stops; it is not typed');
  await waitForToast(driver, 'Sensor calibration stopped.');

  await pressButton(driver, 'Start Calibration');
  await (await field(driver, 'Lift')).sendKeys('s');
  await waitForIdle(driver);
  assert.equal(simState().deviceMode, 0, 'lower-case s on a slider stops too');
});

it('looks finished in light and dark, wide and narrow', async () => {
  await pressButton(driver, 'Smart: 3');
  await waitForToastsGone(driver);
  await driver.executeScript('document.activeElement?.blur(); window.scrollTo(0, 0);');
  await saveScreenshots(driver, 'sensor');
  await saveScreenshots(driver, 'sensor-lower', { show: '.sensor-slider-grid' });
});
