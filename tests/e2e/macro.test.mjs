// The Macros section against one simulated mouse. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  invoke,
  openSection,
  recordToasts,
  saveScreenshots,
  simState,
  toastLog,
  waitForConnected,
  waitForIdle,
  waitForToast,
} from './harness.mjs';
import {
  buttonTexts,
  clickThrough,
  dismissToasts,
  fill,
  pressButton,
  scrollToElement,
  sentCommands,
  sentReports,
  valueOf,
} from './section_steps.mjs';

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

async function press(label) {
  await pressButton(driver, label);
}

async function chooseMacro(label) {
  await clickThrough(driver, '.macro-toolbar .app-select-trigger');
  await clickThrough(driver, '.macro-toolbar .app-select-menu button', label);
}

const macroOptions = async () => {
  await clickThrough(driver, '.macro-toolbar .app-select-trigger');
  const labels = await buttonTexts(driver, '.macro-toolbar .app-select-menu button');
  await clickThrough(driver, '.macro-toolbar .app-select-click-away');
  return labels;
};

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
  await press('Save as ID');
  await waitForToast(driver, 'Macro saved.');
  assert.ok(simState().macros['42'], 'stored under 42');
  assert.deepEqual(
    (await invoke(driver, 'get_macro_definition', { macroId: 42 })).operations,
    EXAMPLE,
  );

  await fill(driver, 'Target ID', '42');
  await press('Save as ID');
  const texts = (await toastLog(driver)).map((t) => t.text);
  assert.deepEqual(
    texts.filter((t) => t.startsWith('Saving')),
    ['Saving macro 0x002a...', 'Saving macro 0x002a...'],
  );
  assert.deepEqual(Object.keys(simState().macros).sort(), ['1', '42']);

  await fill(driver, 'Macro YAML', '');
  await fill(driver, 'Target ID', '');
  await chooseMacro('0x002a');
  await press('Load');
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
    await press('Save as ID');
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
  await press('Import All');
  await waitForToast(driver, 'All macros imported.');
  const announced = (await sentReports(driver))
    .filter(([command]) => command === ANNOUNCE_SIZE)
    .map(([, args]) => (args[0] << 8) | args[1]);
  assert.deepEqual(announced, [10, 2]);
  assert.deepEqual(await macroOptions(), [
    'No macro selected',
    '0x0001',
    '0x0002',
    '0x000a',
    '0x002a',
  ]);

  await press('Export All');
  await waitForToast(driver, 'All macros exported.');
  assert.match(
    await valueOf(driver, 'All macros YAML'),
    /^"1":\n[\s\S]*\n"10":\n[\s\S]*\n"2":\n[\s\S]*\n"42":\n/,
  );
  await dismissToasts(driver);
  await scrollToElement(driver, '.panel h4:nth-of-type(2)');
  await saveScreenshots(driver, 'macros-all');
});

it('resets the macro flash, emptying the list, and exports an empty mapping', async () => {
  await press('Reset Flash');
  await waitForToast(driver, 'Macro flash reset completed.', 20000);
  assert.deepEqual(simState().macros, {});
  assert.deepEqual(await macroOptions(), ['No macro selected']);
  await press('Export All');
  await waitForToast(driver, 'All macros exported.');
  assert.equal(await valueOf(driver, 'All macros YAML'), '{}\n');
});
