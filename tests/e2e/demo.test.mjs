// SPDX-License-Identifier: GPL-3.0-or-later
// The demo: the app against its own simulated mouse, with no root, no simulated sysfs and
// no /dev node. Started with --demo it shows the connected shell marked as a demo and every
// section with the demo's configuration; from the empty state "Try the demo" gets there
// without a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, it } from 'node:test';

import {
  appPid,
  appSession,
  By,
  chooseOption,
  click,
  dismissToasts,
  openSection,
  saveScreenshots,
  selectOptions,
  text,
  toastTexts,
  waitForConnected,
  waitForIdle,
  waitForToast,
  watchesDirectory,
} from './harness.mjs';

const NAME = 'Razer Basilisk V3 Pro (wireless)';

// The title of the app's top-level window as the X server holds it.
function windowTitles(display) {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], {
    env: { ...process.env, DISPLAY: display },
    encoding: 'utf8',
  });
  return [...tree.matchAll(/^\s+0x[0-9a-f]+ "([^"]*)"/gm)].map((m) => m[1]);
}

async function demoMarks(driver) {
  return driver.executeScript(
    `const badge = document.querySelector('.topbar .demo-badge');
     return [document.querySelector('.topbar .eyebrow').textContent, badge ? badge.textContent : null];`,
  );
}

// What each section shows of the demo's configuration once it has loaded.
const SECTIONS = [
  ['Basic', 'return document.querySelectorAll(".dpi-stage-card").length;', 3],
  ['LED', 'return document.querySelectorAll(".led-region-tabs [role=tab]").length;', 3],
  ['Button', 'return document.querySelectorAll(".mouse-button-row").length > 0;', true],
  [
    'Profiles',
    'return [...document.querySelectorAll(".profile-admin-list > div strong")].map((s) => s.textContent).join(" ");',
    null,
  ],
  [
    'Macros',
    `document.querySelector('.macro-toolbar .app-select-trigger').click();
     const labels = [...document.querySelectorAll('.macro-toolbar .app-select-menu button')].map((b) => b.textContent);
     document.querySelector('.macro-toolbar .app-select-click-away').click();
     return labels;`,
    ['No macro selected', '0x0001', '0x0002', '0x0003'],
  ],
  [
    'Sensor',
    'return document.querySelector(".sensor-mode-grid button.active")?.textContent;',
    'Smart Asym: 1-2',
  ],
  [
    'Info',
    'return document.querySelector(".panel-grid").textContent.includes("DEMO00AB0000001");',
    true,
  ],
];

describe('started with --demo', () => {
  const session = appSession({ args: ['--demo'] });
  let driver;

  it('connects to the simulated mouse and says it is a demo', async () => {
    driver = session.driver;
    assert.equal(await waitForConnected(driver), NAME);
    assert.deepEqual(await demoMarks(driver), ['Demo: simulated mouse', 'Demo']);
    assert.match(
      await text(driver, '.device-setup .app-select-trigger span'),
      /^demo:00ab - Razer Basilisk V3 Pro \(wireless\) \(1532:00ab\)/,
    );
    assert.ok(
      windowTitles(session.app.display).includes('tavrik (demo: simulated mouse)'),
      'the window title',
    );
    assert.equal(
      watchesDirectory(appPid(session.app.driverPid), '/dev'),
      false,
      'the demo does not watch /dev for mice',
    );
  });

  it('loads every section with the demo configuration', async () => {
    await dismissToasts(driver);
    for (const [label, script, expected] of SECTIONS) {
      await openSection(driver, label);
      await driver.wait(
        async () => {
          const shown = await driver.executeScript(script);
          return expected === null ? !!shown : JSON.stringify(shown) === JSON.stringify(expected);
        },
        10000,
        `${label} showing the demo configuration`,
      );
      await waitForIdle(driver);
      assert.deepEqual(await toastTexts(driver), [], `${label} raised no error`);
      if (label === 'Macros') {
        // A stored macro in the editor rather than an empty one.
        await chooseOption(driver, '.macro-toolbar', '0x0001');
        await click(driver, '.workspace button', 'Load');
        await driver.wait(
          async () =>
            driver.executeScript('return !!document.querySelector(".workspace textarea").value;'),
          10000,
          'macro 0x0001 loaded',
        );
        await waitForIdle(driver);
      }
      await saveScreenshots(driver, `demo-${label.toLowerCase()}`);
    }
  });

  it('shows each profile of the simulated mouse with its own settings', async () => {
    await openSection(driver, 'Basic');
    await click(driver, '.profile-row .segments button', 'red');
    await driver.wait(
      async () =>
        driver.executeScript(
          'return document.querySelector(".profile-row .segments button.active")?.textContent === "red" && document.querySelectorAll(".dpi-stage-card").length === 4;',
        ),
      10000,
      'the red profile',
    );
    await waitForIdle(driver);
  });
});

describe('from the empty state', () => {
  const session = appSession({ env: { TAVRIK_TEST_NO_MICE: '1' } });

  it('"Try the demo" connects to the simulated mouse without a restart', async () => {
    const driver = session.driver;
    await waitForToast(driver, 'No supported Razer hidraw devices found.');
    assert.ok(!windowTitles(session.app.display).some((t) => t.includes('demo')));
    assert.equal((await driver.findElements(By.css('.topbar .demo-badge'))).length, 0);
    await dismissToasts(driver);
    await saveScreenshots(driver, 'demo-offer', { show: '.demo-offer' });

    const app = appPid(session.app.driverPid);
    assert.ok(watchesDirectory(app, '/dev'), 'the app watches /dev for mice');

    await click(driver, '.empty-state button', 'Try the demo');
    assert.equal(await waitForConnected(driver), NAME);
    assert.equal(watchesDirectory(app, '/dev'), false, 'the demo stopped watching /dev');
    assert.deepEqual(await demoMarks(driver), ['Demo: simulated mouse', 'Demo']);
    assert.equal((await driver.findElements(By.css('.empty-state'))).length, 0);
    await driver.wait(
      async () => windowTitles(session.app.display).includes('tavrik (demo: simulated mouse)'),
      5000,
      'the demo window title',
    );
    // A scan now lists the demo device alone.
    await click(driver, '.device-setup-body button', 'Scan');
    await waitForIdle(driver);
    const options = await selectOptions(driver, '.device-setup');
    assert.equal(options.length, 2);
    assert.match(options[1], /^demo:00ab - /);
  });
});
