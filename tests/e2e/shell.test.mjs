// SPDX-License-Identifier: GPL-3.0-or-later
// The page shell against one simulated mouse. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  appSession,
  By,
  chooseOption,
  click,
  injectFault,
  invoke,
  loadReport,
  openSection,
  recordToasts,
  saveScreenshot,
  saveScreenshots,
  selectOptions,
  showDark,
  simState,
  text,
  toastLog,
  toastTexts,
  waitForConnected,
  waitForToastsGone,
} from './harness.mjs';

const SUPPORTED_NAMES = [
  'Razer Basilisk V3',
  'Razer Basilisk V3 Pro (wired)',
  'Razer Basilisk V3 Pro (wireless)',
];

async function segments(driver) {
  return driver.executeScript(
    'return Array.from(document.querySelectorAll(".profile-row .segments button"), (b) => [b.textContent, b.classList.contains("active")]);',
  );
}

// Entries in the app's debug log: every report exchanged with a mouse adds some.
async function debugLogLength(driver) {
  return (await invoke(driver, 'get_debug_logs')).length;
}

// First: the fault injected by the last light test would still be pending for this app.
describe('dark', () => {
  const session = appSession({ dark: true });

  it('follows the dark colour scheme', async () => {
    const driver = session.driver;
    await waitForConnected(driver);
    const colours = await driver.executeScript(
      'return [matchMedia("(prefers-color-scheme: dark)").matches, getComputedStyle(document.documentElement).getPropertyValue("--color-page").trim()];',
    );
    assert.deepEqual(colours, [true, '#0f1514']);
    await waitForToastsGone(driver);
    await saveScreenshot(driver, 'shell-dark-engine.png');
  });
});

describe('light', () => {
  const session = appSession();
  let driver;

  it('scans at start, connects to the first mouse and shows it', async () => {
    driver = session.driver;
    const name = await waitForConnected(driver);
    assert.ok(SUPPORTED_NAMES.includes(name), name);
    assert.ok((await toastTexts(driver)).includes(`Connected to ${name}.`));
    assert.equal(await text(driver, '.device-setup-toggle span'), name);
    assert.match(
      await text(driver, '.device-setup .app-select-trigger span'),
      /^\/dev\/hidraw\d+ - Razer Basilisk V3.* \(1532:00(99|aa|ab)\)/,
    );
    const profiles = await segments(driver);
    assert.deepEqual(profiles[0], ['direct', true]);
    const keys = ['direct', 'white', 'red', 'green', 'blue', 'cyan'];
    assert.deepEqual(
      profiles.map(([profile]) => profile),
      ['direct', ...simState().storedProfiles.map((n) => keys[n])],
    );
    assert.equal(await text(driver, 'nav button.active'), 'Basic');
    assert.equal((await driver.findElements(By.css('.workspace .panel-grid'))).length, 1);
    assert.equal((await driver.findElements(By.css('.empty-state'))).length, 0);
    assert.deepEqual(await loadReport(driver), { violations: [], failedLoads: [] });
    await waitForToastsGone(driver);
    await saveScreenshots(driver, 'shell');
  });

  it('lays its text out in the installed families of its font stacks, in their order', async () => {
    const [installed, root, mono] = await driver.executeScript(`
      const stacks = [...document.styleSheets].flatMap((s) => [...s.cssRules]).map((r) => r.style?.fontFamily ?? '');
      return [window.__TAVRIK_FONTS__, getComputedStyle(document.documentElement).fontFamily, stacks.find((f) => f.endsWith('monospace'))];`);
    assert.ok(Array.isArray(installed) && installed.length > 0, 'the app lists the families');
    const key = (name) => name.replace(/["']/g, '').replace(/\s+/g, '').toLowerCase();
    const have = new Set(installed.map(key));
    const generic = new Set(['system-ui', 'sans-serif', 'monospace']);
    const kept = (stack) => stack.filter((f) => generic.has(f) || have.has(key(f))).map(key);
    // The style sheets' stacks, less what this system lacks.
    const written = ['Inter', 'ui-sans-serif', 'system-ui', '-apple-system', 'BlinkMacSystemFont'];
    assert.deepEqual(root.split(',').map(key), kept([...written, 'Segoe UI', 'sans-serif']));
    assert.deepEqual(
      mono.split(',').map(key),
      kept(['ui-monospace', 'DejaVu Sans Mono', 'monospace']),
    );
  });

  it('shows the dark palette on demand for screenshots, and back', async () => {
    const page = () =>
      driver.executeScript(
        'return getComputedStyle(document.documentElement).getPropertyValue("--color-page").trim();',
      );
    await showDark(driver, true);
    assert.equal(await page(), '#0f1514');
    await showDark(driver, false);
    assert.equal(await page(), '#eef1ee');
  });

  it('opens every section from the navigation, each build afresh', async () => {
    for (const label of ['LED', 'Button', 'Profiles', 'Macros', 'Sensor', 'Info', 'Basic']) {
      await driver.executeScript('window.__oldGrid = document.querySelector(".panel-grid");');
      await openSection(driver, label);
      assert.equal(
        await driver.executeScript(
          'return !window.__oldGrid.isConnected && !!document.querySelector(".workspace .panel-grid");',
        ),
        true,
        label,
      );
    }
  });

  it('keeps the sidebar in view while a long section scrolls, wide and narrow', async () => {
    await openSection(driver, 'Info');
    await waitForToastsGone(driver);
    // Where the sidebar and its navigation are with the page scrolled to its end.
    const place = () =>
      driver.executeScript(`
        window.scrollTo(0, document.documentElement.scrollHeight);
        const side = document.querySelector('.sidebar').getBoundingClientRect();
        const nav = document.querySelector('nav').getBoundingClientRect();
        return { scrolled: window.scrollY > 0, top: side.top, navInView: nav.bottom <= innerHeight && nav.top >= 0 };`);
    assert.deepEqual(await place(), { scrolled: true, top: 0, navInView: true });
    await saveScreenshots(driver, 'sidebar-scrolled', { narrow: false });
    const window = driver.manage().window();
    const rect = await window.getRect();
    await window.setRect({ width: 400, height: 760 });
    try {
      await driver.wait(
        async () => (await driver.executeScript('return window.innerWidth;')) <= 400,
        5000,
      );
      // The narrow layout's sticky header.
      assert.deepEqual(await place(), { scrolled: true, top: 0, navInView: true });
      await saveScreenshots(driver, 'sidebar-scrolled-narrow', { narrow: false });
    } finally {
      await window.setRect({ width: rect.width, height: rect.height });
    }
    await driver.executeScript('window.scrollTo(0, 0);');
  });

  it('switching profile reloads the state for it and raises no toast', async () => {
    await waitForToastsGone(driver);
    await recordToasts(driver);
    const profiles = await segments(driver);
    const target = profiles[1][0];
    await click(driver, '.profile-row .segments button', target);
    await driver.wait(
      async () => (await segments(driver)).some(([p, active]) => p === target && active),
      10000,
      'the section to show the profile',
    );
    const after = await segments(driver);
    assert.deepEqual(
      after.filter(([, active]) => active).map(([p]) => p),
      [target],
    );
    const state = await invoke(driver, 'refresh_device_state', { profile: target });
    assert.equal(state.basic.profile, target);
    await driver.sleep(300);
    assert.deepEqual(await toastLog(driver), [], 'progress texts raise no toast');
  });

  it('progress toasts expire after 3 s, results after 4.5 s, and the close button removes one at once', async () => {
    await waitForToastsGone(driver);
    await recordToasts(driver);
    await click(driver, '.device-setup-body button', 'Scan');
    await driver.wait(
      async () => (await toastLog(driver)).some((t) => t.text.startsWith('Connected to ')),
      15000,
    );
    await waitForToastsGone(driver);
    const scan = await toastLog(driver);
    assert.deepEqual(
      scan.map((t) => [t.text.replace(/\/dev\/hidraw\d+/, 'NODE'), t.busy]),
      [
        ['Scanning /sys/class/hidraw for Basilisk V3 devices...', true],
        ['Found supported device. Connecting to NODE...', true],
        [`Connected to ${await text(driver, '.topbar h2')}.`, false],
      ],
    );
    for (const toast of scan) {
      const shown = toast.removed - toast.added;
      const [least, most] = toast.busy ? [2900, 3800] : [4400, 5300];
      assert.ok(shown >= least && shown < most, `${toast.text} shown ${shown} ms`);
    }

    await recordToasts(driver);
    await chooseOption(driver, '.device-setup', 'No supported device selected');
    const reportsBefore = await debugLogLength(driver);
    assert.ok(reportsBefore > 0, `the connection logged its reports: ${reportsBefore}`);
    await click(driver, '.device-setup-body button', 'Connect');
    await driver.wait(async () => (await toastLog(driver)).some((t) => t.removed !== null), 8000);
    assert.equal(
      await debugLogLength(driver),
      reportsBefore,
      'Connect with nothing selected sends nothing',
    );
    const [plain] = await toastLog(driver);
    assert.equal(plain.text, 'Select a device path before connecting.');
    assert.equal(plain.busy, false);
    const shown = plain.removed - plain.added;
    assert.ok(shown >= 4400 && shown < 5300, `shown ${shown} ms`);

    await recordToasts(driver);
    await click(driver, '.device-setup-body button', 'Connect');
    await driver.wait(async () => (await toastTexts(driver)).length === 1, 5000);
    await click(driver, '.toast button[aria-label="Dismiss notification"]');
    const [closed] = await toastLog(driver);
    assert.ok(
      closed.removed !== null && closed.removed - closed.added < 1500,
      JSON.stringify(closed),
    );
    assert.deepEqual(await toastTexts(driver), []);
  });

  it('shows a connect failure as a toast and keeps the device shown', async () => {
    const name = await text(driver, '.topbar h2');
    const options = await selectOptions(driver, '.device-setup');
    await chooseOption(driver, '.device-setup', options[1]);
    await recordToasts(driver);
    // 0x0082, the serial read that connecting does first, fails on every attempt.
    injectFault({ device: 0, command: 130, status: 3, count: 15 });
    await click(driver, '.device-setup-body button', 'Connect');
    await driver.wait(async () => (await toastLog(driver)).length >= 2, 15000);
    const [connecting, failure] = await toastLog(driver);
    assert.match(connecting.text, /^Connecting to \/dev\/hidraw\d+\.\.\.$/);
    assert.match(failure.text, /^Could not talk to the selected Razer device/);
    assert.match(failure.text, /Device reported command failure/);
    assert.equal(await text(driver, '.topbar h2'), name);
  });
});
