// SPDX-License-Identifier: GPL-3.0-or-later
// The LED section against one simulated mouse: what each control writes, and the
// lighting the mouse holds afterwards. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  By,
  invoke,
  Key,
  openSection,
  press,
  saveScreenshots,
  sentArgs,
  simState,
  typeInto,
  waitForConnected,
  waitForIdle,
  waitForToast,
  waitForToastsGone,
} from './harness.mjs';

const session = appSession();
let driver;

const SET_EFFECT = 0x0f02;
const SET_BRIGHTNESS = 0x0f04;
const ZONES = { wheel: 1, logo: 4, strip: 10 };
const EFFECTS = { off: 0, static: 1, spectrum: 3, wave: 4 };

// A zone of the "direct" profile as the mouse holds it.
const zone = (name) => simState().profiles[0].led[name];

// Changes a zone on the mouse behind the page's back, then has the page read it again.
async function useZone(region, effect, mode, speed, colors) {
  const answer = await invoke(driver, 'set_led_effect', {
    profile: 'direct',
    region,
    effect,
    mode,
    speed,
    colors,
  });
  assert.equal(answer.error, undefined);
}

async function reload() {
  await press(driver, '.profile-row .segments button', 'direct');
}

async function selectTab(label) {
  await press(driver, '.led-region-tabs button', label);
}

async function activeEffects() {
  return driver.executeScript(
    'return Array.from(document.querySelectorAll(".led-effect-grid button.active"), (b) => b.textContent);',
  );
}

// Sets a control's value as the engine would report it and sends its input event.
async function inputValue(selector, value) {
  await driver.executeScript(
    `const el = document.querySelector(arguments[0]);
    el.value = arguments[1];
    el.dispatchEvent(new Event('input', { bubbles: true }));`,
    selector,
    value,
  );
}

const speedField = '.led-slider-row:nth-child(1) input[type="number"]';

it('shows each region with its label, swatch and highlighted effect', async () => {
  driver = session.driver;
  await waitForConnected(driver);
  await useZone('wheel', 'wave', 2, 60, []);
  await useZone('logo', 'disabled', 0, 0, []);
  await useZone('strip', 'static', 0, 0, [[1, 2, 3]]);
  await openSection(driver, 'LED');
  assert.equal(await driver.findElement(By.css('.led-panel-header p')).getText(), 'Profile direct');
  const tabs = await driver.executeScript(
    `return Array.from(document.querySelectorAll('.led-region-tabs [role="tab"]'), (t) => [
      t.textContent, t.getAttribute('aria-selected'), getComputedStyle(t.querySelector('.led-region-swatch')).backgroundColor,
    ]);`,
  );
  assert.deepEqual(tabs, [
    ['Wheel', 'true', 'rgba(0, 0, 0, 0)'],
    ['Logo', 'false', 'rgb(216, 224, 220)'],
    ['Underglow', 'false', 'rgb(1, 2, 3)'],
  ]);
  assert.match(
    await driver
      .findElement(By.css('.led-region-tabs button:nth-child(1) .led-region-swatch'))
      .getAttribute('style'),
    /linear-gradient/,
  );
  assert.deepEqual(await activeEffects(), ['Wave counter']);
  await selectTab('Logo');
  assert.deepEqual(await activeEffects(), ['Off']);
  assert.equal(zone('logo').effect, EFFECTS.off);
});

it('starts Spectrum at speed 180 without colours on a region that has no speed', async () => {
  await selectTab('Underglow');
  await invoke(driver, 'clear_debug_logs');
  await press(driver, '.led-effect-grid button', 'Spectrum');
  assert.deepEqual(await sentArgs(driver, SET_EFFECT), [
    [0, ZONES.strip, EFFECTS.spectrum, 1, 180, 0],
  ]);
  assert.deepEqual(zone('strip'), {
    ...zone('strip'),
    effect: EFFECTS.spectrum,
    mode: 1,
    speed: 180,
    colors: [],
  });
  assert.deepEqual(await activeEffects(), ['Spectrum']);
  assert.equal(await driver.findElement(By.css('.led-slider-label strong')).getText(), '180');
  await waitForToast(driver, 'LED effect applied.');
});

it('caps a typed speed at 255 and keeps the current speed for unreadable text', async () => {
  await invoke(driver, 'clear_debug_logs');
  await typeInto(driver, speedField, '300', Key.ENTER);
  assert.equal(zone('strip').speed, 255);
  await typeInto(driver, speedField, 'fast', Key.ENTER);
  assert.deepEqual(await sentArgs(driver, SET_EFFECT), [
    [0, ZONES.strip, EFFECTS.spectrum, 1, 255, 0],
    [0, ZONES.strip, EFFECTS.spectrum, 1, 255, 0],
  ]);
  assert.equal(zone('strip').speed, 255);
  assert.equal(await driver.findElement(By.css(speedField)).getAttribute('value'), '255');
});

it('sends a picked colour as static and nothing for a colour that is not #rrggbb', async () => {
  await selectTab('Wheel');
  await invoke(driver, 'clear_debug_logs');
  await press(driver, '.led-effect-grid button', 'Static');
  // The wheel had no colour: Static starts with the default one.
  assert.deepEqual(zone('wheel').colors, [[105, 230, 162]]);
  assert.equal(await driver.findElement(By.css('.led-color-control strong')).getText(), '#69E6A2');

  // The engine keeps a colour input's value to #rrggbb; a four-digit text can only reach
  // the page's handler through a value that reports it.
  await driver.executeScript(
    `const el = document.querySelector('.led-color-control input');
    Object.defineProperty(el, 'value', { configurable: true, get: () => '#12ab' });
    el.dispatchEvent(new Event('input', { bubbles: true }));
    delete el.value;`,
  );
  await waitForIdle(driver);
  assert.equal((await sentArgs(driver, SET_EFFECT)).length, 1, 'nothing sent for #12ab');

  await inputValue('.led-color-control input', '#FF0080');
  await waitForIdle(driver);
  assert.deepEqual(zone('wheel'), {
    ...zone('wheel'),
    effect: EFFECTS.static,
    mode: 0,
    speed: 0,
    colors: [[255, 0, 128]],
  });
  assert.equal(await driver.findElement(By.css('.led-color-control strong')).getText(), '#FF0080');
});

it('writes a dragged brightness slider without piling up writes, ending at the last value', async () => {
  await invoke(driver, 'clear_debug_logs');
  await driver.executeScript(
    `const el = document.querySelector('.led-slider-row input[type="range"]');
    for (let v = 10; v <= 250; v += 10) {
      el.value = String(v);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }`,
  );
  await driver.wait(async () => zone('wheel').brightness === 250, 10000, 'brightness 250');
  await waitForIdle(driver);
  const writes = await sentArgs(driver, SET_BRIGHTNESS);
  assert.deepEqual(writes[0], [0, ZONES.wheel, 10]);
  assert.deepEqual(writes.at(-1), [0, ZONES.wheel, 250]);
  assert.ok(writes.length <= 3, `${writes.length} writes for 25 values`);
  assert.equal(await driver.findElement(By.css('.led-slider-label strong')).getText(), '250');
});

it('applies the shown region to every region', async () => {
  await selectTab('Underglow');
  await press(driver, '.led-panel-header button', 'Apply to all');
  const strip = zone('strip');
  for (const name of ['wheel', 'logo', 'strip']) assert.deepEqual(zone(name), strip, name);
  assert.equal(strip.effect, EFFECTS.spectrum);
  await waitForToast(driver, 'LED settings applied to all regions.');
  await selectTab('Wheel');
  assert.deepEqual(await activeEffects(), ['Spectrum']);
});

it('looks finished in light and dark, wide and narrow', async () => {
  await useZone('wheel', 'static', 0, 0, [[76, 201, 240]]);
  await useZone('logo', 'wave', 1, 120, []);
  await reload();
  await waitForToastsGone(driver);
  await driver.executeScript('document.activeElement?.blur(); window.scrollTo(0, 0);');
  await saveScreenshots(driver, 'led');
  await saveScreenshots(driver, 'led-lower', { show: '.led-controls' });
});
