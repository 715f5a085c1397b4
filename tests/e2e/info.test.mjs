// The Info section against three simulated mice: a V3 Pro (wireless), a V3 Pro (wired,
// charging) and a V3 without battery. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  chooseOption,
  click,
  dismissToasts,
  fill,
  injectFault,
  invoke,
  openSection,
  pressButton,
  saveScreenshots,
  scrollToElement,
  selectOptions,
  sentCommands,
  sentReports,
  simState,
  text,
  toastTexts,
  valueOf,
  waitForConnected,
  waitForIdle,
  waitForToast,
} from './harness.mjs';

const session = appSession();
let driver;

const RESET_START = 0x060a;

async function infoList(selector) {
  return driver.executeScript(
    `return [...document.querySelectorAll(arguments[0] + ' > div')].map((d) =>
       [d.querySelector('dt').textContent, d.querySelector('dd').textContent]);`,
    selector,
  );
}

async function battery() {
  return driver.executeScript(`
    const block = document.querySelector('.battery-bar');
    if (!block) return null;
    const fill = block.querySelector('.battery-fill');
    return [document.querySelector('.battery-status').textContent, fill.className, fill.style.width,
            block.getAttribute('aria-label')];`);
}

// Leaves the section and opens it again: a fresh build, loading everything anew.
async function reopen() {
  await openSection(driver, 'Basic');
  await openSection(driver, 'Info');
  await driver.wait(async () => (await battery()) !== null || (await flashShown()), 5000, 'info');
}

const flashShown = () => driver.executeScript('return !!document.querySelector(".flash-bar");');
const response = () => valueOf(driver, 'Response');

it('shows the device, its battery and its flash storage', async () => {
  driver = session.driver;
  await waitForConnected(driver);
  await openSection(driver, 'Info');
  await driver.wait(flashShown, 5000, 'flash block');
  assert.deepEqual(await infoList('.panel .info-list:not(.info-subgrid)'), [
    ['Model', 'Razer Basilisk V3 Pro (wireless)'],
    ['Product', 'Razer Basilisk V3 Pro'],
    ['Manufacturer', 'Razer'],
    ['Serial', simState(0).serial],
    ['USB ID', '1532:00ab'],
    ['Firmware', '1.2.0.3'],
    ['HID path', '/dev/hidraw1'],
    ['Interface', '3'],
  ]);
  // 200 of 255 reads 78 %.
  assert.deepEqual(await battery(), ['78%', 'battery-fill good', '78%', 'Battery 78 percent']);
  // 1 MiB in all, 0xE2000 free, 0x1000 recycled.
  assert.deepEqual(await infoList('.info-subgrid'), [
    ['Flash total', '1048576'],
    ['Flash used', '122880'],
    ['Flash available', '921600'],
    ['Flash recycled', '4096'],
    ['Macro count', '1'],
  ]);
  assert.deepEqual(
    await driver.executeScript(
      'return [...document.querySelectorAll(".flash-segment")].map((s) => s.className + " " + s.style.width);',
    ),
    ['flash-segment used 11%', 'flash-segment available 87%', 'flash-segment recycled 0%'],
  );
  assert.equal(await text(driver, '.flash-summary'), '480 in use3600 available16 recycled');
  // Quiet: only the start-up scan's notifications.
  for (const toast of await toastTexts(driver)) assert.match(toast, /^(Scanning|Found|Connected)/);
  await dismissToasts(driver);
  await saveScreenshots(driver, 'info');
  await scrollToElement(driver, '.battery-block');
  await saveScreenshots(driver, 'info-storage');
});

it('polls the battery every 30 s while shown, and shows each battery class', async () => {
  injectFault({ device: 0, battery: 38, charging: false }); // 15 %
  await driver.wait(async () => (await battery())[1] === 'battery-fill low', 40000, 'the poll');
  assert.deepEqual(await battery(), ['15%', 'battery-fill low', '15%', 'Battery 15 percent']);

  injectFault({ device: 0, battery: 41, charging: false }); // 16 %
  await reopen();
  assert.deepEqual((await battery()).slice(0, 2), ['16%', 'battery-fill medium']);
  injectFault({ device: 0, battery: 104, charging: true }); // 41 %
  await reopen();
  assert.deepEqual((await battery()).slice(0, 2), ['41% · Charging', 'battery-fill charging']);
  injectFault({ device: 0, battery: 104, charging: false });
  await reopen();
  assert.deepEqual((await battery()).slice(0, 2), ['41%', 'battery-fill good']);
});

it('sends raw reports as typed and shows the reply or why not', async () => {
  await scrollToElement(driver, '.sensor-param-grid');
  assert.equal(await valueOf(driver, 'Command'), '0x0082');
  await fill(driver, 'Argument Bytes', '00 00');
  await invoke(driver, 'clear_debug_logs');
  await pressButton(driver, 'Send');
  await driver.wait(async () => (await response()) !== '', 5000, 'the reply');
  assert.match(await response(), /^[0-9a-f]{2}( [0-9a-f]{2}){79}$/);
  assert.deepEqual(await sentReports(driver), [[0x0082, [0, 0]]]);

  await fill(driver, 'Argument Bytes', '');
  for (const command of ['82', '0x0x82', '0x+82']) {
    await fill(driver, 'Command', command);
    await pressButton(driver, 'Send');
  }
  for (const command of [' 0x82', '0X82', '+0x82', '10000']) {
    await fill(driver, 'Command', command);
    await pressButton(driver, 'Send');
    assert.equal(await response(), 'Invalid command', command);
  }
  await fill(driver, 'Command', '0x0082');
  await fill(driver, 'Argument Bytes', '0x10, 2:  zz, 300 ff');
  await pressButton(driver, 'Send');
  await driver.wait(async () => (await response()) !== 'Invalid command', 5000, 'the reply');
  assert.deepEqual((await sentReports(driver)).slice(1), [
    [0x0082, []],
    [0x0082, []],
    [0x0082, []],
    [0x0082, [0x10, 0x02, 0xff]],
  ]);

  await fill(driver, 'Argument Bytes', new Array(81).fill('00').join(' '));
  await pressButton(driver, 'Send');
  await driver.wait(
    async () => (await response()) === 'Razer reports support at most 80 argument bytes',
    5000,
    'the refusal',
  );
  assert.deepEqual(
    await driver.executeScript('return document.querySelectorAll(".toast").length;'),
    0,
  );
});

it('shows the debug log and clears it', async () => {
  await pressButton(driver, 'Refresh');
  const lines = async () =>
    driver.executeScript(
      'return [...document.querySelectorAll(".debug-console > div")].map((d) => d.textContent);',
    );
  await driver.wait(async () => (await lines()).length > 0, 5000, 'log lines');
  for (const line of await lines())
    assert.match(line, /^\d\d:\d\d:\d\d \[(tx|rx|info|warn|error)\] cmd=0x/);
  await scrollToElement(driver, '.debug-console');
  await saveScreenshots(driver, 'info-console', { narrow: false });
  await pressButton(driver, 'Clear');
  await driver.wait(async () => (await lines()).length === 0, 5000, 'an empty console');
});

it('resets the flash on the second press; leaving the section disarms it', async () => {
  const resetButton = () => text(driver, '.battery-block .button-actions button');
  await invoke(driver, 'clear_debug_logs');
  await pressButton(driver, 'Reset Flash');
  assert.equal(await resetButton(), 'Confirm Reset Flash');
  assert.equal(
    await driver.executeScript(
      'return document.querySelector(".battery-block .button-actions button").classList.contains("danger");',
    ),
    true,
  );
  await reopen();
  assert.equal(await resetButton(), 'Reset Flash');
  assert.equal((await sentCommands(driver)).includes(RESET_START), false);

  await pressButton(driver, 'Reset Flash');
  await pressButton(driver, 'Confirm Reset Flash');
  await driver.wait(async () => (await resetButton()) === 'Reset Flash', 20000, 'the reset');
  assert.equal((await sentCommands(driver)).includes(RESET_START), true);
  assert.deepEqual((await infoList('.info-subgrid')).slice(2), [
    ['Flash available', '1048576'],
    ['Flash recycled', '0'],
    ['Macro count', '0'],
  ]);
});

it('shows a charging mouse and one without battery', async () => {
  await chooseOption(driver, '.device-setup', await deviceLabel('00aa'));
  await click(driver, '.device-setup-body button', 'Connect');
  await waitForToast(driver, 'Connected to Razer Basilisk V3 Pro (wired).');
  await waitForIdle(driver);
  await driver.wait(async () => (await battery()) !== null, 5000, 'battery');
  assert.deepEqual((await battery()).slice(0, 2), ['78% · Charging', 'battery-fill charging']);

  await chooseOption(driver, '.device-setup', await deviceLabel('0099'));
  await click(driver, '.device-setup-body button', 'Connect');
  await waitForToast(driver, 'Connected to Razer Basilisk V3.');
  await waitForIdle(driver);
  await driver.wait(flashShown, 5000, 'flash block');
  assert.equal(await battery(), null);
  assert.equal((await infoList('.panel .info-list:not(.info-subgrid)'))[4][1], '1532:0099');
});

// The Device selector's label for the mouse with USB product id `productId`.
async function deviceLabel(productId) {
  const labels = await selectOptions(driver, '.device-setup');
  return labels.find((l) => l.includes(`(1532:${productId})`));
}
