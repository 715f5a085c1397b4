// SPDX-License-Identifier: GPL-3.0-or-later
// The app with no supported mouse attached, then with one that does not answer. Runs inside
// `tools/with-simulated-mice --unplugged --model 00ab`: the mouse is plugged in by the last
// case only.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  By,
  click,
  dismissToasts,
  injectFault,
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

// The setup checks as the empty state lists them: the summary line and each problem.
async function doctor() {
  return driver.executeScript(`
    const summary = document.querySelector('.doctor-summary');
    return {
      summary: summary ? summary.textContent : null,
      findings: [...document.querySelectorAll('.doctor-finding')].map((f) => ({
        verdict: f.querySelector('.verdict').textContent,
        style: f.querySelector('.verdict').className,
        check: f.querySelector('strong').textContent,
        detail: f.querySelector('p').textContent,
        fix: f.querySelector('pre') ? f.querySelector('pre').textContent : null,
      })),
      checkAgain: document.querySelector('.doctor-head button').textContent,
    };`);
}

it('lists what the setup checks found under the hints, each with its fix, and checks again', async () => {
  await driver.wait(async () => (await doctor()).findings.length > 0, 10000, 'the findings');
  const found = await doctor();
  assert.equal(found.summary, 'No supported mouse can be used yet. The setup checks found why:');
  assert.deepEqual(
    found.findings.map((f) => [f.verdict, f.style, f.check]),
    [['fail', 'verdict fail', 'A supported mouse is on USB']],
  );
  // Shell commands and names from the system, shown as the text they are.
  assert.match(found.findings[0].fix, /`lsusb -d 1532:` lists the Razer devices/);
  assert.match(found.findings[0].detail, /^No Razer Basilisk V3 \(1532:0099\)/);

  await click(driver, '.doctor-head button', 'Check again');
  await driver.wait(async () => (await doctor()).checkAgain === 'Check again', 10000, 'the checks');
  assert.deepEqual(await doctor(), found);
  await dismissToasts(driver);
  await saveScreenshots(driver, 'no-device-doctor', { show: '.doctor' });
});

it('a mouse that does not answer: the checks say so, and long fixes wrap at 320 px', async () => {
  injectFault({ device: 0, command: 130, status: 1, count: 1000000 }); // busy for good
  injectFault({ device: 0, plug: true });
  await driver.wait(
    async () => (await doctor()).findings.some((f) => f.check.startsWith('The mouse answers')),
    30000,
    'the answers check',
  );
  const found = await doctor();
  assert.equal(found.summary, 'No supported mouse can be used yet. The setup checks found why:');
  const answers = found.findings.filter((f) => f.check.startsWith('The mouse answers'));
  assert.ok(answers.length > 0 && answers.every((f) => f.verdict !== 'ok'), JSON.stringify(found));
  // As root, the missing rule only warns; its fix installs it, over several lines.
  const rule = found.findings.find((f) => f.verdict === 'warn' && /udev/.test(f.check));
  assert.ok(rule && rule.fix.split('\n').length > 1, JSON.stringify(found));
  await dismissToasts(driver);
  await saveScreenshots(driver, 'no-device-doctor-answers', { show: '.doctor-finding pre' });

  const window = driver.manage().window();
  const rect = await window.getRect();
  await window.setRect({ width: 320, height: 760 });
  try {
    await driver.wait(
      async () => (await driver.executeScript('return window.innerWidth;')) === 320,
      5000,
      'a 320 px window',
    );
    const sideways = await driver.executeScript(`
      const out = [];
      if (document.scrollingElement.scrollWidth > window.innerWidth) out.push('document');
      for (const e of document.querySelectorAll('.doctor *')) {
        if (e.scrollWidth > e.clientWidth + 1) out.push(e.tagName + '.' + e.className);
        if (e.getBoundingClientRect().right > window.innerWidth) out.push('past the edge: ' + e.tagName);
      }
      return out;`);
    assert.deepEqual(sideways, [], 'nothing of the findings reaches sideways at 320 px');
  } finally {
    await window.setRect({ width: rect.width, height: rect.height });
  }
});
