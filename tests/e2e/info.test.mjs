// SPDX-License-Identifier: GPL-3.0-or-later
// The Info section against three simulated mice: a V3 Pro (wireless), a V3 Pro (wired,
// charging) and a V3 without battery; its self-test, the diagnostics report, and the write
// test put back when the window closes in the middle of it. Runs inside
// `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'node:test';

import {
  appPid,
  appSession,
  chooseOption,
  click,
  dismissToasts,
  fileDialog,
  fill,
  freshOutputDir,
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
  waitFor,
  waitForConnected,
  waitForIdle,
  waitForToast,
} from './harness.mjs';

// The app keeps the self-test's backups in a state directory of this suite's own, and
// answers its file dialogs through TAVRIK_TEST_FILE_DIALOG (see files.test.mjs).
const dir = freshOutputDir('info');
const stateHome = join(dir, 'state');
const dialog = fileDialog(dir);
// The desktop's settings in a configuration directory of the suite's own.
const configHome = join(dir, 'config');
const autostart = join(configHome, 'autostart', 'io.github.tavrik.Tavrik.desktop');
const session = appSession({
  env: {
    XDG_STATE_HOME: stateHome,
    XDG_CONFIG_HOME: configHome,
    TAVRIK_TEST_FILE_DIALOG: dialog.control,
  },
});
let driver;

const RESET_START = 0x060a;
const SET_SCROLL_MODE = 0x0214;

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

// Everything the mouse holds that tavrik can read: every profile's whole configuration,
// the sensor settings and every macro.
const EXPORT_PROFILES = ['direct', 'white', 'red', 'green', 'blue', 'cyan'];
function exportRequests(macroIds) {
  return [
    ...EXPORT_PROFILES.map((profile) => ['export_profile_config', { profile }]),
    ['get_sensor_state', {}],
    ['list_macros', {}],
    ...macroIds.map((macroId) => ['get_macro_definition', { macroId }]),
  ];
}
async function exportThroughApp() {
  const out = [];
  for (const [name, args] of exportRequests(await invoke(driver, 'list_macros'))) {
    out.push(await invoke(driver, name, args));
  }
  return out;
}
// The same, from tavrikctl through the kernel path (the app is gone by then).
function exportThroughTavrikctl(node, macroIds) {
  const lines = [
    { command: 'connect_device', args: { path: node } },
    ...exportRequests(macroIds).map(([command, args]) => ({ command, args })),
  ];
  const out = execFileSync(process.env.TAVRIK_TAVRIKCTL, ['batch'], {
    input: lines.map((l) => JSON.stringify(l)).join('\n') + '\n',
    encoding: 'utf8',
  });
  return out
    .trim()
    .split('\n')
    .slice(1)
    .map((line) => {
      const answer = JSON.parse(line);
      return 'ok' in answer ? answer.ok : { error: answer.error };
    });
}
// Simulated mouse `index` as it stands, but for its flash counters (which a macro written and
// deleted again moves, as on a real mouse) and how often its nodes were opened.
function simMouse(index) {
  const { flash, opens, opensBy, ...rest } = simState(index);
  return JSON.stringify(rest);
}

async function selfTestTable() {
  return driver.executeScript(`
    const t = document.querySelector('.self-test-table');
    if (!t) return null;
    return {
      caption: t.caption.textContent,
      heads: [...t.tHead.rows[0].cells].map((c) => [c.tagName, c.getAttribute('scope'), c.textContent]),
      rows: [...t.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent)),
      styles: [...new Set([...t.querySelectorAll('tbody .verdict')].map((v) => v.className))],
      summary: document.querySelector('.self-test-summary').textContent,
    };`);
}

const scanEnabled = () =>
  driver.executeScript(
    'return !document.querySelector(".device-setup-body button.primary-action").disabled;',
  );

it('runs the self-test under the busy flag and shows every check in a table', async () => {
  injectFault({ device: 0, latencyMs: 15 }); // slow enough to see it run
  await click(driver, '.workspace button', 'Self-test');
  await driver.wait(
    async () =>
      (await driver.executeScript(
        'const p = document.querySelector(".self-test-running"); return p && p.textContent;',
      )) ===
      'Running the self-test: every read command once, for every profile and both button layers…',
    5000,
    'the running note',
  );
  assert.equal(await scanEnabled(), false, 'the page is busy');
  await waitForIdle(driver, 60000);
  injectFault({ device: 0, latencyMs: 0 });
  const table = await selfTestTable();
  assert.match(table.caption, /^Read pass: every read command once/);
  assert.deepEqual(table.heads, [
    ['TH', 'col', 'Capability'],
    ['TH', 'col', 'Verdict'],
    ['TH', 'col', 'Time'],
    ['TH', 'col', 'Detail'],
  ]);
  assert.ok(table.rows.length > 20, `${table.rows.length} checks`);
  for (const [capability, verdict, time] of table.rows) {
    assert.equal(verdict, 'ok', capability);
    assert.match(time, /^\d+ ms$|^\d+(\.\d)? s$/, capability);
  }
  assert.deepEqual(table.styles, ['verdict ok']);
  assert.equal(table.summary, `Self-test passed: ${table.rows.length} checks ok.`);
  assert.equal(
    await driver.executeScript('return !!document.querySelector(".self-test-running");'),
    false,
  );
  await dismissToasts(driver);
  await saveScreenshots(driver, 'info-self-test', { show: '.self-test-table' });
});

it('runs the write test on a second press, and puts every setting back', async () => {
  const before = await exportThroughApp();
  const simBefore = simMouse(0);
  await click(driver, '.workspace button', 'Write test');
  const armed = 'Press again to change and restore every setting';
  assert.deepEqual(
    await driver.executeScript(
      'const b = [...document.querySelectorAll(".self-test-actions button")][1]; return [b.textContent, b.className];',
    ),
    [armed, 'secondary-action danger'],
  );
  assert.equal(simMouse(0), simBefore, 'the first press writes nothing');
  await click(driver, '.workspace button', armed);
  await waitForIdle(driver, 120000);
  const table = await selfTestTable();
  assert.match(table.caption, /^Write pass on profile direct/);
  assert.equal(table.summary, `Write test passed: ${table.rows.length} checks ok.`);
  const backup = await text(driver, '.self-test-backup code');
  assert.ok(backup.startsWith(join(stateHome, 'tavrik', 'selftest-backup-')), backup);
  assert.equal(statSync(backup).mode & 0o777, 0o600);
  assert.deepEqual(await exportThroughApp(), before);
  assert.equal(simMouse(0), simBefore);
  await dismissToasts(driver);
  await saveScreenshots(driver, 'info-write-test', { show: '.self-test-backup', narrow: false });
});

it('says what a write test could not put back, and puts it back from the backup', async () => {
  const before = await exportThroughApp();
  const simBefore = simMouse(0);
  const scrollMode = () => simState(0).profiles[0].scrollMode;
  const wheel = scrollMode();
  // The scroll-mode write answers busy for a while, long enough to see it changed; then its
  // sends fail, the restore's and the one retry.
  injectFault({ device: 0, command: SET_SCROLL_MODE, status: 1, count: 12 });
  await click(driver, '.workspace button', 'Write test');
  await click(driver, '.workspace button', 'Press again to change and restore every setting');
  await waitFor('the scroll mode changed', () => scrollMode() !== wheel, 60000);
  injectFault({ device: 0, command: SET_SCROLL_MODE, errno: 5, on: 'send', count: 2 });
  await waitForIdle(driver, 120000);

  const left = await driver.executeScript(`
    const block = document.querySelector('.left-changed');
    return block && {
      role: block.getAttribute('role'),
      items: [...block.querySelectorAll('li')].map((li) => [li.querySelector('p').textContent, li.querySelector('pre').textContent]),
      button: block.querySelector('button').textContent,
    };`);
  assert.equal(left.role, 'alert');
  // The scroll mode, and the check against the backup that finds the profile differs.
  assert.match(left.items[0][0], /^Scroll mode \(direct\) is left changed/, JSON.stringify(left));
  for (const [, fix] of left.items) assert.match(fix, /^tavrikctl --device \/dev\/hidraw1 /);
  assert.equal(
    (await selfTestTable()).summary,
    `${left.items.length} settings could not be put back: see below how to restore them.`,
  );
  assert.notEqual(scrollMode(), wheel, 'left changed, as it says');
  await dismissToasts(driver);
  await saveScreenshots(driver, 'info-left-changed', { show: '.left-changed' });

  await click(driver, '.workspace button', 'Put everything back from the backup');
  await waitForIdle(driver, 120000);
  assert.equal((await selfTestTable()).summary, 'Everything the backup holds was put back.');
  assert.match((await selfTestTable()).caption, /^Restore of profile direct from the backup/);
  assert.deepEqual(await exportThroughApp(), before);
  assert.equal(simMouse(0), simBefore);
});

it('saves the diagnostics report through the file dialog, with the serial only when asked', async () => {
  const serial = simState(0).serial;
  const save = async (name) => {
    const file = join(dir, name);
    dialog.answer(file);
    await click(driver, '.workspace button', 'Save diagnostics…');
    await waitForToast(driver, `Saved ${name}.`, 60000);
    await waitForIdle(driver);
    return readFileSync(file, 'utf8');
  };
  const report = await save('report.txt');
  assert.match(dialog.asked(), /^save tavrik-diagnostics-\d{8}T\d{6}Z\.txt$/);
  assert.match(report, /^GTK: 3\.\d+\.\d+$/m);
  assert.match(report, /^WebKitGTK: 2\.\d+\.\d+$/m);
  assert.match(report, /== Self-test, read pass/);
  assert.equal(report.includes(serial), false, 'no serial in the report');
  assert.ok(report.includes(`HID_UNIQ=${'X'.repeat(serial.length)}\n`));

  await click(driver, '.workspace label.check-row', 'Include the serial number');
  const kept = await save('report-with-serial.txt');
  assert.ok(kept.includes(serial), 'the serial, as asked');
  await click(driver, '.workspace label.check-row', 'Include the serial number');
});

it('polls the battery while shown, and shows each battery class', async () => {
  // The poll's 30 s are the page's unit tests' to check; here the interval is shortened.
  await driver.executeScript('window.__tavrikTestBatteryPollMs = 1000;');
  await reopen();
  injectFault({ device: 0, battery: 38, charging: false }); // 15 %
  await driver.wait(async () => (await battery())[1] === 'battery-fill low', 10000, 'the poll');
  assert.deepEqual(await battery(), ['15%', 'battery-fill low', '15%', 'Battery 15 percent']);

  injectFault({ device: 0, battery: 41, charging: false }); // 16 %
  await reopen();
  assert.deepEqual((await battery()).slice(0, 2), ['16%', 'battery-fill medium']);
  injectFault({ device: 0, battery: 104, charging: true }); // 41 %
  await reopen();
  assert.deepEqual((await battery()).slice(0, 2), ['41% · Charging', 'battery-fill charging']);
  injectFault({ device: 0, battery: 104, charging: false });
  // Back to the page's own interval, so no poll lands among the next tests' reports.
  await driver.executeScript('delete window.__tavrikTestBatteryPollMs;');
  await reopen();
  assert.deepEqual((await battery()).slice(0, 2), ['41%', 'battery-fill good']);
});

it('sends raw reports as typed and shows the reply or why not', async () => {
  // The diagnostics tests' "saved" toasts may still show: none may be this test's.
  await dismissToasts(driver);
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

it('keeps tavrik after login and the battery notifications through its two switches', async () => {
  // A corrupt settings file: the app replaces it by the defaults and the panel says so.
  mkdirSync(join(configHome, 'tavrik'), { recursive: true });
  writeFileSync(join(configHome, 'tavrik', 'settings.ini'), 'notifications=maybe\n[desktop\n');
  await openSection(driver, 'Basic');
  await openSection(driver, 'Info');
  await waitFor('the desktop panel', () =>
    driver.executeScript('return document.querySelector(".desktop-panel") !== null;'),
  );
  const switches = () =>
    driver.executeScript(
      `return [...document.querySelectorAll('.desktop-switch')].map((l) =>
         [l.querySelector('.desktop-switch-label').textContent, l.querySelector('input').checked]);`,
    );
  assert.equal(await text(driver, '.desktop-panel h3'), 'tavrik on this desktop');
  assert.deepEqual(await switches(), [
    ['Keep tavrik running in the background', false],
    ['Battery notifications', true],
  ]);
  // The corrupt file is reported, not fatal; the switches show the defaults.
  assert.match(
    await text(driver, '.desktop-panel p.attention'),
    /^The settings file .*settings\.ini could not be read \(.*\); it was replaced by the defaults$/,
  );
  await dismissToasts(driver);
  await saveScreenshots(driver, 'info-desktop', { show: '.desktop-panel' });

  await click(driver, '.desktop-switch-label', 'Keep tavrik running in the background');
  await waitForToast(driver, 'tavrik will start in the background after login.');
  assert.equal(existsSync(autostart), true);
  assert.match(readFileSync(autostart, 'utf8'), /^Exec=tavrik --background$/m);
  assert.equal(execFileSync('desktop-file-validate', [autostart], { encoding: 'utf8' }), '');
  await click(driver, '.desktop-switch-label', 'Battery notifications');
  await waitForToast(driver, 'Battery notifications off.');
  assert.match(
    readFileSync(join(configHome, 'tavrik', 'settings.ini'), 'utf8'),
    /notifications=false/,
  );
  assert.deepEqual(await switches(), [
    ['Keep tavrik running in the background', true],
    ['Battery notifications', false],
  ]);
  await dismissToasts(driver);
  await saveScreenshots(driver, 'info-desktop-on', { show: '.desktop-panel', narrow: false });

  // The file removed by hand turns the setting off.
  rmSync(autostart);
  assert.deepEqual((await invoke(driver, 'get_desktop_settings')).runInBackground, false);
  await click(driver, '.desktop-switch-label', 'Battery notifications');
  await waitForToast(driver, 'Battery notifications on.');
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

it('closing the window in the middle of the write test puts back the setting it was changing', async () => {
  const [, node] = (await infoList('.panel .info-list:not(.info-subgrid)'))[6]; // HID path
  const index = [0, 1, 2].find((i) => simState(i).productId === 0x0099);
  const macroIds = await invoke(driver, 'list_macros');
  const before = await exportThroughApp();
  const simBefore = simMouse(index);
  const app = appPid(session.app.driverPid);
  injectFault({ device: index, latencyMs: 40 });
  await click(driver, '.workspace button', 'Write test');
  await click(driver, '.workspace button', 'Press again to change and restore every setting');
  await waitFor('a setting changed by the write test', () => simMouse(index) !== simBefore, 60000);
  await driver.close();
  await waitFor('the app to exit', () => !existsSync(`/proc/${app}`), 10000);
  injectFault({ device: index, latencyMs: 0 });
  assert.equal(simMouse(index), simBefore, 'the mouse is as it was');
  assert.deepEqual(exportThroughTavrikctl(node, macroIds), before);
});
