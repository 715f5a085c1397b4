// The app with no supported mouse attached. Runs inside `tools/with-simulated-mice --none`.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  By,
  click,
  loadReport,
  recordToasts,
  saveScreenshots,
  text,
  toastLog,
  waitForToast,
} from './harness.mjs';

const session = appSession();
let driver;

it('scans at start, finds nothing and shows the empty state', async () => {
  driver = session.driver;
  await waitForToast(driver, 'No supported Razer hidraw devices found.');
  assert.equal(await text(driver, '.empty-state h3'), 'Connect to a Basilisk V3 or V3 Pro');
  assert.equal(await text(driver, '.topbar h2'), 'No device connected');
  assert.equal(
    await text(driver, '.device-setup .app-select-trigger'),
    'No supported device selected',
  );
  assert.equal((await driver.findElements(By.css('.profile-row'))).length, 0);
  await saveScreenshots(driver, 'no-device');
});

it('loads every page file with no integrity or policy failure', async () => {
  assert.deepEqual(await loadReport(driver), { violations: [], failedLoads: [] });
  const sheets = await driver.executeScript(
    'return Array.from(document.styleSheets, (s) => [new URL(s.href).pathname, s.cssRules.length > 0]);',
  );
  assert.deepEqual(
    sheets.map(([path, rules]) => [path.replace(/-[0-9a-f]+\.css$/, ''), rules]),
    [
      ['/structure', true],
      ['/panels', true],
      ['/details', true],
    ],
  );
  const icon = await driver.executeScript(
    'return document.querySelector(".brand img").naturalWidth;',
  );
  assert.ok(icon > 0, 'the icon loaded');
});

it('refuses inline scripts and style attributes', async () => {
  const result = await driver.executeScript(`
    const script = document.createElement('script');
    script.textContent = 'window.__inlineRan = true';
    document.body.appendChild(script);
    const holder = document.createElement('div');
    holder.innerHTML = '<p style="color: rgb(255, 0, 0)">x</p>';
    document.body.appendChild(holder);
    const colour = getComputedStyle(holder.firstChild).color;
    script.remove();
    holder.remove();
    return [window.__inlineRan === true, colour];
  `);
  assert.deepEqual(result, [false, 'rgb(24, 32, 31)']);
  const report = await loadReport(driver);
  assert.ok(
    report.violations.some((v) => v.startsWith('script-src')),
    JSON.stringify(report),
  );
  assert.ok(
    report.violations.some((v) => v.startsWith('style-src')),
    JSON.stringify(report),
  );
});

it('says so when Connect is pressed with nothing selected', async () => {
  await recordToasts(driver);
  await click(driver, '.device-setup-body button.primary-action', 'Connect');
  await waitForToast(driver, 'Select a device path before connecting.');
  const log = await toastLog(driver);
  assert.deepEqual(
    log.map((t) => [t.text, t.busy]),
    [['Select a device path before connecting.', false]],
  );
});

it('never leaves the app page', async () => {
  await driver.executeScript(`
    const link = document.createElement('a');
    link.href = 'https://example.com/';
    document.body.appendChild(link);
    link.click();
    link.remove();
    window.location.href = 'file:///etc/hostname';
  `);
  await driver.sleep(500);
  assert.equal(await driver.getCurrentUrl(), 'tavrik://localhost/index.html');
  assert.equal(await text(driver, '.brand h1'), 'Razer Basilisk V3');
});
