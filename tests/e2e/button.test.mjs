// SPDX-License-Identifier: GPL-3.0-or-later
// The Button section against one simulated mouse: the list of buttons, a failed read,
// remapping on both layers and the key-name field. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  appSession,
  By,
  click,
  field,
  injectFault,
  invoke,
  Key,
  openSection,
  saveScreenshots,
  simState,
  text,
  toastTexts,
  typeInto,
  waitForConnected,
  waitForIdle,
  waitForToast,
  waitForToastsGone,
} from './harness.mjs';

const GET_BUTTON_MAPPING = 0x028c;
// Button ids as the mouse numbers them.
const RIGHT = 0x02;
const FORWARD = 0x05;

// The stored record of a button on the direct profile: class, length and five value bytes.
function record(button, layer) {
  const id = button.toString(16).padStart(2, '0');
  return simState().profiles[0].buttons[`${id}:${layer}`];
}

describe('button section', () => {
  const session = appSession();
  let driver;

  const rows = () =>
    driver.executeScript(
      'return Array.from(document.querySelectorAll(".mouse-button-row"), (r) => [r.querySelector("span").textContent, r.querySelector("strong").textContent]);',
    );
  // What each row says the button does, under its category.
  const doing = () =>
    driver.executeScript(
      'return Array.from(document.querySelectorAll(".mouse-button-row"), (r) => r.querySelector(".mouse-button-action small")?.textContent ?? "");',
    );
  const summary = () =>
    driver.executeScript(
      'return Array.from(document.querySelectorAll(".mouse-selection-summary > *"), (e) => e.textContent);',
    );

  // Waits until the list has been read (`pending` rows may stay unread) and the page is idle.
  async function waitForList(pending = 0) {
    await driver.wait(
      async () => {
        const states = (await rows()).map(([, state]) => state);
        return (
          !states.includes('Loading') && states.filter((s) => s === 'Pending').length === pending
        );
      },
      15000,
      'the button list',
    );
    await waitForIdle(driver);
  }

  async function select(label) {
    await click(driver, '.mouse-button-row > span', label);
    await driver.wait(
      async () => {
        const [, selected, category] = await summary();
        return selected === label && category !== 'Not loaded';
      },
      10000,
      `${label} to be read`,
    );
    await driver.wait(
      async () =>
        (await driver.findElements(By.css('.button-editor-grid, .button-editor p'))).length > 0,
      5000,
    );
    await waitForIdle(driver);
  }

  async function setLayer(hypershift) {
    const box = await driver.findElement(By.css('.button-hypershift-toggle input'));
    if ((await box.isSelected()) !== hypershift)
      await click(driver, '.button-hypershift-toggle input');
  }

  // Replace the text of the key-name field, or of an editor's number field, and commit it
  // with Enter.
  const typeKeyName = (textToType) =>
    typeInto(driver, '.key-name-field input', textToType, Key.ENTER);
  const typeNumber = async (label, textToType) =>
    typeInto(driver, await field(driver, label), textToType, Key.ENTER);

  // A number field as shown: its text, whether it is marked invalid, and the text of what
  // describes it.
  const numberState = async (label) =>
    driver.executeScript(
      'const i = arguments[0]; const by = i.getAttribute("aria-describedby"); return [i.value, i.getAttribute("aria-invalid") === "true", by ? document.getElementById(by).textContent : null];',
      await field(driver, label),
    );

  const keyLine = () => text(driver, '.key-current');
  const keyField = () =>
    driver.executeScript('return document.querySelector(".key-name-field input").value;');

  // Light, dark (and narrow) screenshots once the toasts are gone, scrolled so that `top`
  // (a selector) is at the top of the view, or to the top of the page.
  async function screenshots(name, { top, narrow = true } = {}) {
    await waitForToastsGone(driver);
    await driver.executeScript(
      'document.activeElement?.blur(); const at = arguments[0] && document.querySelector(arguments[0]); if (at) at.scrollIntoView(); else window.scrollTo(0, 0);',
      top ?? null,
    );
    await saveScreenshots(driver, name, { narrow });
  }

  async function apply() {
    await click(driver, '.button-actions button', 'Apply Mapping');
    await waitForToast(driver, 'Button mapping applied.');
    await waitForIdle(driver);
  }

  it('lists all thirteen buttons with what each does', async () => {
    driver = session.driver;
    await waitForConnected(driver);
    await openSection(driver, 'Button');
    await waitForList();
    assert.deepEqual(await rows(), [
      ['Left', 'Mouse'],
      ['Right', 'Mouse'],
      ['Middle', 'Mouse'],
      ['Wheel Left', 'Mouse'],
      ['Wheel Right', 'Mouse'],
      ['Wheel Up', 'Mouse'],
      ['Wheel Down', 'Mouse'],
      ['Scroll Mode', 'Scroll Mode'],
      ['DPI Cycle', 'DPI Switch'],
      ['Forward', 'Mouse'],
      ['Backward', 'Mouse'],
      ['Aim Trigger', 'DPI Switch'],
      ['Profile Button', 'Profile Switch'],
    ]);
    assert.deepEqual(await summary(), ['Selected', 'Left', 'Mouse']);
    const words = await doing();
    assert.deepEqual(words.slice(0, 7), [
      'Left',
      'Right',
      'Middle',
      'Wheel left',
      'Wheel right',
      'Wheel up',
      'Wheel down',
    ]);
    assert.deepEqual(words.slice(9, 11), ['Forward', 'Backward']);
    assert.equal(await text(driver, '.mouse-3d-caption'), 'LeftMouse');
    assert.equal(await text(driver, '.category-grid button.active'), 'Mouse');
    assert.equal(await text(driver, '.button-editor .app-select-trigger span'), 'left');
    await screenshots('button');
    await screenshots('button-list', { top: '.mouse-selection-summary' });
  });

  it('leaves a button whose read failed "Pending" and "Not loaded" while the others fill in', async () => {
    injectFault({ device: 0, command: GET_BUTTON_MAPPING, status: 3, count: 1 });
    await setLayer(true);
    await waitForList(1);
    const list = await rows();
    assert.deepEqual(list[0], ['Left', 'Pending']);
    assert.ok(
      list.slice(1).every(([, state]) => state === 'Disabled'),
      JSON.stringify(list),
    );
    assert.deepEqual(await summary(), ['Selected', 'Left', 'Not loaded']);
    assert.ok((await toastTexts(driver)).some((t) => /command failure/.test(t)));
    assert.match(await text(driver, '.button-editor'), /could not be read/);
    await setLayer(false);
    await waitForList();
    assert.deepEqual(await summary(), ['Selected', 'Left', 'Mouse']);
  });

  it('remaps Right to the Enter key, typed as a name and as a code', async () => {
    await select('Right');
    await click(driver, '.category-grid button', 'Keyboard');
    assert.equal(await keyField(), 'a');
    await typeKeyName('Enter');
    assert.equal(await keyLine(), 'Current HID key: 0x28 Keyboard Return (ENTER)');
    assert.equal(await keyField(), 'enter');
    await typeKeyName('b');
    assert.equal(await keyLine(), 'Current HID key: 0x05 Keyboard b and B');
    await typeKeyName('0x28');
    assert.equal(await keyLine(), 'Current HID key: 0x28 Keyboard Return (ENTER)');
    assert.equal(await keyField(), 'enter');
    assert.equal(record(RIGHT, 0), '01010200000000', 'nothing is sent before Apply Mapping');
    await apply();
    // Keyboard class, two value bytes: no modifier, key 0x28.
    assert.equal(record(RIGHT, 0), '02020028000000');
    assert.deepEqual((await rows())[1], ['Right', 'Keyboard']);
    assert.equal((await doing())[1], 'Enter');
  });

  it('shows the key-name error for "enterr" and changes nothing; "LEFT CTRL" reads 224', async () => {
    await typeKeyName('enterr');
    assert.equal(
      await text(driver, '.button-editor .field-error'),
      'Unknown key name. Use names like enter, backspace, a, f5, left_arrow, or kp_enter.',
    );
    assert.equal(await keyLine(), 'Current HID key: 0x28 Keyboard Return (ENTER)');
    assert.equal(await keyField(), 'enterr');
    await typeKeyName('LEFT CTRL');
    assert.equal((await driver.findElements(By.css('.field-error'))).length, 0);
    assert.equal(await keyLine(), 'Current HID key: 0xe0 Keyboard LeftControl');
    assert.equal(await keyField(), 'left_control');
    await screenshots('button-keyboard', { top: '.category-grid' });
    await apply();
    assert.equal(record(RIGHT, 0), '020200e0000000');
  });

  it('sends turbo while it is checked and null once it is unchecked', async () => {
    await click(driver, '.turbo-controls input[type="checkbox"]');
    assert.deepEqual(
      await driver.executeScript(
        'const ms = document.querySelector(".turbo-controls input[type=number]"); return [ms.disabled, ms.value];',
      ),
      [false, '100'],
    );
    await apply();
    // Turbo keyboard class: modifier, key, then the interval 0x0064.
    assert.equal(record(RIGHT, 0), '0d0400e0006400');
    await click(driver, '.turbo-controls input[type="checkbox"]');
    await apply();
    assert.equal(record(RIGHT, 0), '020200e0000000');
  });

  it('on the Hypershift layer assigns Forward to macro 0, fixed, once, leaving the normal layer', async () => {
    const normal = record(FORWARD, 0);
    await setLayer(true);
    await waitForList();
    await select('Forward');
    await click(driver, '.category-grid button', 'Macro');
    assert.deepEqual(
      await driver.executeScript(
        'return [...Array.from(document.querySelectorAll(".button-editor input[type=number]"), (i) => i.value), document.querySelector(".button-editor .app-select-trigger span").textContent];',
      ),
      ['0', '1', 'Fixed repeat'],
    );
    // Out of range is refused and marked, never clamped to a macro or count nobody chose.
    await typeNumber('Macro ID', '70000');
    await typeNumber('Repeat count', '0');
    assert.deepEqual(await numberState('Macro ID'), [
      '70000',
      true,
      'Enter a whole number from 0 to 65535.',
    ]);
    assert.deepEqual(await numberState('Repeat count'), [
      '0',
      true,
      'Enter a whole number from 1 to 255.',
    ]);
    await screenshots('button-number-invalid', { top: '.category-grid', narrow: false });
    // The stored value typed again is taken, and its mark goes.
    await typeNumber('Repeat count', '1');
    assert.deepEqual(await numberState('Repeat count'), ['1', false, null]);
    await apply();
    // Fixed-repeat macro class, macro id 0x0000, one repeat.
    assert.equal(record(FORWARD, 1), '03030000010000');
    assert.equal(record(FORWARD, 0), normal);
    assert.deepEqual((await rows())[9], ['Forward', 'Macro']);
    await screenshots('button-hypershift-macro', { top: '.category-grid', narrow: false });
  });

  it('reads the list again for another profile, dropping unapplied edits', async () => {
    // Profile white's Left button types "a" (stored behind the page's back).
    const stored = await invoke(driver, 'set_button_mapping', {
      mapping: {
        profile: 'white',
        button: 'left',
        hypershift: false,
        category: 'keyboard',
        payload: { key: 4, modifier: [] },
      },
    });
    assert.equal(stored.category, 'keyboard');
    await setLayer(false);
    await waitForList();
    await select('Left');
    await click(driver, '.category-grid button', 'Disabled');
    await click(driver, '.profile-row .segments button', 'white');
    await driver.wait(
      async () => (await summary()).join(' ') === 'Selected Left Keyboard',
      10000,
      "profile white's mapping",
    );
    await waitForList();
    assert.deepEqual(await summary(), ['Selected', 'Left', 'Keyboard']);
    assert.equal(await text(driver, '.category-grid button.active'), 'Keyboard');
    assert.equal(record(0x01, 0), '01010100000000', 'the direct profile was not written');
  });
});
