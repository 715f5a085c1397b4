// SPDX-License-Identifier: GPL-3.0-or-later
// The Macros section against one simulated mouse. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  By,
  chooseOption,
  click,
  dismissToasts,
  fill,
  invoke,
  openSection,
  pressButton,
  recordToasts,
  requireFromUi,
  saveScreenshots,
  scrollToElement,
  selectOptions,
  sentArgs,
  sentCommands,
  simState,
  toastLog,
  valueOf,
  waitForConnected,
  waitForToast,
} from './harness.mjs';

const { parse: parseYaml } = requireFromUi('yaml');

const session = appSession();
let driver;

const EXAMPLE = [
  { category: 'mouse_button', payload: { button: 'LEFT' } },
  { category: 'delay', payload: { value: 100 } },
  { category: 'mouse_button', payload: { button: 'NONE' } },
  { category: 'keyboard', payload: { key: 4, is_up: false } },
  { category: 'delay', payload: { value: 200 } },
  { category: 'keyboard', payload: { key: 4, is_up: true } },
];
const ANNOUNCE_SIZE = 0x0608;

const chooseMacro = (label) => chooseOption(driver, '.macro-toolbar', label);
const macroOptions = () => selectOptions(driver, '.macro-toolbar');

it('lists the stored macros', async () => {
  driver = session.driver;
  await waitForConnected(driver);
  await openSection(driver, 'Macros');
  assert.deepEqual(await macroOptions(), ['No macro selected', '0x0001']);
});

it('saves the help example typed under 0x2a and reads it back from the mouse', async () => {
  const example = await driver.executeScript(
    'return document.querySelector(".macro-help pre").textContent;',
  );
  await fill(driver, 'Macro YAML', example);
  await fill(driver, 'Target ID', '0x2a');
  await recordToasts(driver);
  await pressButton(driver, 'Save as ID');
  await waitForToast(driver, 'Macro saved.');
  assert.ok(simState().macros['42'], 'stored under 42');
  assert.deepEqual(
    (await invoke(driver, 'get_macro_definition', { macroId: 42 })).operations,
    EXAMPLE,
  );

  await fill(driver, 'Target ID', '42');
  await pressButton(driver, 'Save as ID');
  const texts = (await toastLog(driver)).map((t) => t.text);
  assert.deepEqual(
    texts.filter((t) => t.startsWith('Saving')),
    ['Saving macro 0x002a...', 'Saving macro 0x002a...'],
  );
  assert.deepEqual(Object.keys(simState().macros).sort(), ['1', '42']);

  await fill(driver, 'Macro YAML', '');
  await fill(driver, 'Target ID', '');
  await chooseMacro('0x002a');
  await pressButton(driver, 'Load');
  await waitForToast(driver, 'Macro saved.'); // still shown; Load itself raises no toast
  assert.equal(await valueOf(driver, 'Target ID'), '0x002a');
  const loaded = await valueOf(driver, 'Macro YAML');
  assert.match(loaded, /^- - mouse_button\n  - button: LEFT\n- - delay\n  - value: 100\n/);
  await dismissToasts(driver);
  await saveScreenshots(driver, 'macros');
});

it('refuses a target or a text it cannot read, sending nothing', async () => {
  await invoke(driver, 'clear_debug_logs');
  const cases = [
    ['0X2a', '- [delay, {value: 1}]', 'Choose a target macro ID before saving.'],
    [
      '7',
      'delay: {value: 1}',
      'Could not parse macro YAML: Macro YAML must be a list of operations',
    ],
    [
      '7',
      '- [delay]',
      'Could not parse macro YAML: Macro operation pair must contain exactly two items',
    ],
    [
      '7',
      '- {payload: 1}',
      'Could not parse macro YAML: Macro operation object is missing category',
    ],
  ];
  for (const [target, text, message] of cases) {
    await fill(driver, 'Target ID', target);
    await fill(driver, 'Macro YAML', text);
    await pressButton(driver, 'Save as ID');
    await waitForToast(driver, message);
  }
  assert.deepEqual(await sentCommands(driver), []);
});

it('imports all macros in key-text order, ignoring a key that is no ID', async () => {
  await invoke(driver, 'clear_debug_logs');
  await fill(
    driver,
    'All macros YAML',
    '"2": [[delay, {value: 2}]]\n"10": [[delay, {value: 10}]]\nx: [[delay, {value: 0}]]\n',
  );
  await pressButton(driver, 'Import All');
  await waitForToast(driver, 'All macros imported.');
  const announced = (await sentArgs(driver, ANNOUNCE_SIZE)).map((args) => (args[0] << 8) | args[1]);
  assert.deepEqual(announced, [10, 2]);
  assert.deepEqual(await macroOptions(), [
    'No macro selected',
    '0x0001',
    '0x0002',
    '0x000a',
    '0x002a',
  ]);

  await pressButton(driver, 'Export All');
  await waitForToast(driver, 'All macros exported.');
  assert.match(
    await valueOf(driver, 'All macros YAML'),
    /^"1":\n[\s\S]*\n"10":\n[\s\S]*\n"2":\n[\s\S]*\n"42":\n/,
  );
  await dismissToasts(driver);
  await scrollToElement(driver, '.panel h4:nth-of-type(2)');
  await saveScreenshots(driver, 'macros-all');
});

// The section's two buttons that erase, as shown: [text, shown as a danger] of Delete and
// of Reset Flash.
const erasers = () =>
  driver.executeScript(
    'return [...document.querySelectorAll(".panel.wide button")].filter((b) => /^(Confirm )?(Delete|Reset Flash)$/.test(b.textContent)).map((b) => [b.textContent, b.classList.contains("danger")]);',
  );
const DELETE = 0x0603;
const RESET_START = 0x060a;
const AT_REST = [
  ['Delete', false],
  ['Reset Flash', false],
];

it('deletes a macro and resets the flash only on a second press', async () => {
  await dismissToasts(driver);
  await invoke(driver, 'clear_debug_logs');
  const stored = Object.keys(simState().macros).sort();
  assert.deepEqual(await erasers(), AT_REST);

  await chooseMacro('0x0002');
  await pressButton(driver, 'Delete');
  assert.deepEqual(await erasers(), [
    ['Confirm Delete', true],
    ['Reset Flash', false],
  ]);
  await saveScreenshots(driver, 'macros-confirm-delete', { show: '.macro-toolbar' });
  // Choosing another macro asks again: a confirm deletes only the macro it was armed for.
  await chooseMacro('0x000a');
  assert.deepEqual(await erasers(), AT_REST);
  // Arming one disarms the other.
  await pressButton(driver, 'Delete');
  await pressButton(driver, 'Reset Flash');
  assert.deepEqual(await erasers(), [
    ['Delete', false],
    ['Confirm Reset Flash', true],
  ]);
  await saveScreenshots(driver, 'macros-confirm-reset', {
    show: '.panel.wide .button-actions',
    narrow: false,
  });
  // Leaving the section disarms.
  await openSection(driver, 'Basic');
  await openSection(driver, 'Macros');
  assert.deepEqual(await erasers(), AT_REST);
  const sent = await sentCommands(driver);
  assert.equal(sent.includes(DELETE) || sent.includes(RESET_START), false, 'nothing erased');
  assert.deepEqual(Object.keys(simState().macros).sort(), stored);

  await chooseMacro('0x0002');
  await pressButton(driver, 'Delete');
  await pressButton(driver, 'Confirm Delete');
  await waitForToast(driver, 'Macro deleted.');
  assert.deepEqual(
    Object.keys(simState().macros).sort(),
    stored.filter((id) => id !== '2'),
  );
  assert.deepEqual(await erasers(), AT_REST);
});

it('resets the macro flash, emptying the list, and exports an empty mapping', async () => {
  await pressButton(driver, 'Reset Flash');
  assert.notDeepEqual(simState().macros, {}, 'the first press erases nothing');
  await pressButton(driver, 'Confirm Reset Flash');
  await waitForToast(driver, 'Macro flash reset completed.', 20000);
  assert.deepEqual(await erasers(), AT_REST);
  assert.deepEqual(simState().macros, {});
  assert.deepEqual(await macroOptions(), ['No macro selected']);
  await pressButton(driver, 'Export All');
  await waitForToast(driver, 'All macros exported.');
  assert.equal(await valueOf(driver, 'All macros YAML'), '{}\n');
});

// The capture area's state as shown: recording or not, and its text.
const capture = () =>
  driver.executeScript(
    'const a = document.querySelector(".macro-capture"); return { recording: a.classList.contains("recording"), text: a.textContent, focused: document.activeElement === a };',
  );

const clickRecorder = () => click(driver, 'button.macro-record');

it('records a key and a click into Macro YAML, which saves and reads back the same', async () => {
  await dismissToasts(driver);
  await fill(driver, 'Macro YAML', '');
  await clickRecorder();
  assert.deepEqual(await capture(), {
    recording: true,
    text: 'Recording0 eventsKeys count while this area has focus. Hold Escape for a second, or press Stop, to finish.',
    focused: true,
  });
  const area = await driver.findElement(By.css('.macro-capture'));
  await driver
    .actions({ async: true })
    .keyDown('a')
    .pause(200)
    .keyUp('a')
    .move({ origin: area, duration: 0 })
    .press()
    .release()
    .perform();
  await driver.wait(async () => (await capture()).text.includes('4 events'), 5000, '4 events');
  await saveScreenshots(driver, 'macros-recording', { show: '.macro-recorder' });
  assert.equal(await valueOf(driver, 'Macro YAML'), '', 'nothing written before Stop');

  await clickRecorder();
  assert.equal((await capture()).recording, false);
  const text = await valueOf(driver, 'Macro YAML');
  const operations = parseYaml(text).map(([category, payload]) => ({ category, payload }));
  const delays = operations.filter((op) => op.category === 'delay').map((op) => op.payload.value);
  assert.deepEqual(
    operations.filter((op) => op.category !== 'delay'),
    [
      { category: 'keyboard', payload: { key: 4, is_up: false } },
      { category: 'keyboard', payload: { key: 4, is_up: true } },
      { category: 'mouse_button', payload: { button: 'LEFT' } },
      { category: 'mouse_button', payload: { button: 'NONE' } },
    ],
    text,
  );
  assert.equal(operations[1].category, 'delay', text);
  assert.ok(operations[1].payload.value >= 190, `held for ${operations[1].payload.value} ms`);
  for (const value of delays) assert.ok(value >= 10 && value < 5000, `delay ${value} in ${text}`);

  await fill(driver, 'Target ID', '0x0005');
  await pressButton(driver, 'Save as ID');
  await waitForToast(driver, 'Macro saved.');
  assert.deepEqual(
    (await invoke(driver, 'get_macro_definition', { macroId: 5 })).operations,
    operations,
  );
  await fill(driver, 'Macro YAML', '');
  await chooseMacro('0x0005');
  await pressButton(driver, 'Load');
  // The mouse's answer lists payload keys in its own order: the same operations.
  assert.deepEqual(parseYaml(await valueOf(driver, 'Macro YAML')), parseYaml(text));
});

it('leaves out the click that brought the focus back to the capture area', async () => {
  await dismissToasts(driver);
  await fill(driver, 'Macro YAML', '');
  await clickRecorder();
  // The user looks elsewhere, then clicks the area to go on, and types a.
  await driver.executeScript('document.activeElement.blur();');
  assert.equal((await capture()).focused, false);
  const area = await driver.findElement(By.css('.macro-capture'));
  await driver
    .actions({ async: true })
    .move({ origin: area, duration: 0 })
    .press()
    .release()
    .perform();
  await driver.actions({ async: true }).keyDown('a').pause(50).keyUp('a').perform();
  await driver
    .wait(async () => (await capture()).text.includes('2 events'), 5000, '2 events')
    .catch(async (e) => assert.fail(`${e.message}: ${JSON.stringify(await capture())}`));
  assert.equal((await capture()).focused, true);
  await clickRecorder();
  const text = await valueOf(driver, 'Macro YAML');
  // The key alone, from its press on: no button step, and no delay before it.
  assert.deepEqual(
    parseYaml(text).filter(([category]) => category !== 'delay'),
    [
      ['keyboard', { key: 4, is_up: false }],
      ['keyboard', { key: 4, is_up: true }],
    ],
    text,
  );
  assert.equal(parseYaml(text)[0][0], 'keyboard', text);
  assert.match(text, /key: 4 # A\n/);
  await saveScreenshots(driver, 'macros-named-keys', { show: '.macro-recorder' });
});

it('ends a recording when Escape is held for a second, leaving that Escape out', async () => {
  await dismissToasts(driver);
  await fill(driver, 'Macro YAML', '');
  await clickRecorder();
  await driver
    .actions({ async: true })
    .keyDown('b')
    .keyUp('b')
    .keyDown('\uE00C')
    .pause(1500)
    .keyUp('\uE00C')
    .perform();
  assert.equal((await capture()).recording, false, 'held Escape stops it');
  assert.deepEqual(
    parseYaml(await valueOf(driver, 'Macro YAML')).filter(([c]) => c !== 'delay'),
    [
      ['keyboard', { key: 5, is_up: false }],
      ['keyboard', { key: 5, is_up: true }],
    ],
  );
  // The keyboard goes on from the capture area: Tab reaches the next field.
  await driver.actions({ async: true }).keyDown('\uE004').keyUp('\uE004').perform();
  assert.equal(
    await driver.executeScript('return document.activeElement.closest("label")?.textContent;'),
    'Macro YAML',
  );
});

it('records Escape as a key, and ends the recording when the section is left', async () => {
  await dismissToasts(driver);
  await clickRecorder();
  await driver.actions({ async: true }).keyDown('\uE00C').keyUp('\uE00C').perform();
  await driver.wait(async () => (await capture()).text.includes('2 events'), 5000, '2 events');
  assert.equal((await capture()).recording, true, 'Escape does not stop it');

  await openSection(driver, 'Basic');
  await openSection(driver, 'Macros');
  assert.equal((await capture()).recording, false);
  assert.equal(await valueOf(driver, 'Macro YAML'), '');

  await clickRecorder();
  await driver.actions({ async: true }).keyDown('\uE00C').keyUp('\uE00C').perform();
  await driver.wait(async () => (await capture()).text.includes('2 events'), 5000, '2 events');
  await clickRecorder();
  assert.deepEqual(
    parseYaml(await valueOf(driver, 'Macro YAML')).filter(([c]) => c !== 'delay'),
    [
      ['keyboard', { key: 41, is_up: false }],
      ['keyboard', { key: 41, is_up: true }],
    ],
  );
});
