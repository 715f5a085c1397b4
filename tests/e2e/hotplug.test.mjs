// SPDX-License-Identifier: GPL-3.0-or-later
// The page following mice as they are plugged in and unplugged, with no press on Scan. Runs
// inside `tools/with-simulated-mice --unplugged --model 00ab --unplugged --model 0099`: both
// mice start unplugged; control lines plug and unplug them.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  click,
  dismissToasts,
  injectFault,
  openSection,
  saveScreenshots,
  selectOptions,
  text,
  toastLog,
  recordToasts,
  waitForIdle,
  waitForToast,
} from './harness.mjs';

const session = appSession();
let driver;

const plug = (device) => injectFault({ device, plug: true });
const unplug = (device) => injectFault({ device, unplug: true });

// Milliseconds until `check` holds in the page, polled every 20 ms.
async function timeUntil(what, check, timeoutMs = 5000) {
  const start = Date.now();
  await driver.wait(async () => driver.executeScript(check), timeoutMs, what);
  return Date.now() - start;
}

// The nodes the Device selector offers.
async function listedDevices() {
  const labels = await selectOptions(driver, '.device-setup');
  return labels.slice(1).map((l) => l.split(' - ')[0]);
}
const toastsSeen = async () => (await toastLog(driver)).map((e) => e.text);

const figures = [];

it('starts with no mouse, and connects to one plugged in within a second', async () => {
  driver = session.driver;
  await waitForToast(driver, 'No supported Razer hidraw devices found.', 20000);
  await waitForIdle(driver);
  await recordToasts(driver);
  plug(0);
  const ms = await timeUntil(
    'connected after the plug',
    'return document.querySelector(".topbar h2").textContent === "Razer Basilisk V3 Pro (wireless)" && !!document.querySelector(".profile-row");',
  );
  figures.push(`plug to connected: ${ms} ms`);
  console.log(figures.at(-1));
  assert.ok(ms < 1000, `connected ${ms} ms after the plug`);
  assert.ok((await toastsSeen()).includes('Connected to Razer Basilisk V3 Pro (wireless).'));
});

it('says so when the connected mouse is unplugged, and offers Scan', async () => {
  await openSection(driver, 'LED');
  await click(driver, '.profile-row .segments button', 'red');
  await waitForIdle(driver);
  unplug(0);
  const ms = await timeUntil(
    'the unplugged state',
    'return !!document.querySelector(".unplugged-state") && !document.querySelector(".profile-row");',
  );
  figures.push(`unplug to unplugged state: ${ms} ms`);
  console.log(figures.at(-1));
  assert.ok(ms < 1000, `shown ${ms} ms after the unplug`);
  assert.equal(await text(driver, '.unplugged-state h3'), 'Mouse unplugged');
  assert.match(
    await text(driver, '.unplugged-state p'),
    /^Razer Basilisk V3 Pro \(wireless\) was unplugged\./,
  );
  assert.equal(await text(driver, '.unplugged-state button'), 'Scan');
  assert.ok((await toastsSeen()).includes('Razer Basilisk V3 Pro (wireless) was unplugged.'));
  assert.deepEqual(await listedDevices(), []);
  await dismissToasts(driver);
  await saveScreenshots(driver, 'hotplug-unplugged');
});

it('reconnects when the mouse is back, on the same section and profile', async () => {
  plug(0);
  const ms = await timeUntil(
    'reconnected',
    'const active = document.querySelector(".profile-row .segments button.active"); return !!active && active.textContent === "red" && document.querySelector("nav button.active").textContent === "LED";',
  );
  figures.push(`replug to reconnected (red profile, LED): ${ms} ms`);
  console.log(figures.at(-1));
  assert.ok(ms < 1500, `back ${ms} ms after the replug`);
  await waitForIdle(driver);
  assert.ok((await toastsSeen()).includes('Reconnected to Razer Basilisk V3 Pro (wireless).'));
  assert.equal(
    await driver.executeScript('return !!document.querySelector(".unplugged-state");'),
    false,
  );
});

it('a second mouse plugged and unplugged changes only the device list', async () => {
  plug(1);
  await driver.wait(async () => (await listedDevices()).length === 3, 3000, 'three nodes listed');
  assert.deepEqual(await listedDevices(), ['/dev/hidraw1', '/dev/hidraw0', '/dev/hidraw2']);
  const shownBefore = await driver.executeScript(
    'return document.querySelector(".workspace").innerHTML;',
  );
  unplug(1);
  await driver.wait(async () => (await listedDevices()).length === 2, 3000, 'two nodes listed');
  assert.equal(await text(driver, '.topbar h2'), 'Razer Basilisk V3 Pro (wireless)');
  assert.equal(
    await driver.executeScript('return document.querySelector(".workspace").innerHTML;'),
    shownBefore,
    'the workspace is untouched',
  );
});

it('an action in flight when the mouse is unplugged shows the system error; the scan is empty; the replugged mouse connects', async () => {
  await dismissToasts(driver);
  await recordToasts(driver);
  // The mouse answers the serial read, the first exchange of a profile switch, busy for
  // about 0.8 s: long enough to pull the plug while the switch waits for its answer.
  injectFault({ device: 0, command: 0x0082, status: 1, count: 12 });
  await click(driver, '.profile-row .segments button', 'green');
  await driver.sleep(250);
  unplug(0);
  injectFault({ device: 0, clearFaults: true });
  await waitForToast(driver, 'Failed to read feature report: No such device (os error 19)');
  await timeUntil('the unplugged state', 'return !!document.querySelector(".unplugged-state");');
  await waitForIdle(driver);
  assert.ok((await toastsSeen()).includes('Razer Basilisk V3 Pro (wireless) was unplugged.'));
  await saveScreenshots(driver, 'hotplug-failed-action');

  // Scan, as the unplugged state offers: nothing to list.
  await dismissToasts(driver);
  await recordToasts(driver);
  await click(driver, '.unplugged-state button', 'Scan');
  await waitForToast(driver, 'No supported Razer hidraw devices found.');
  await waitForIdle(driver);
  assert.deepEqual(await listedDevices(), []);

  plug(0);
  await timeUntil(
    'connected again',
    'return !document.querySelector(".unplugged-state") && !!document.querySelector(".profile-row");',
  );
  await waitForIdle(driver);
  assert.ok(
    (await toastsSeen()).some((t) =>
      /^(Reconnected|Connected) to Razer Basilisk V3 Pro \(wireless\)\.$/.test(t),
    ),
    (await toastsSeen()).join(' | '),
  );
  assert.equal(await text(driver, '.topbar h2'), 'Razer Basilisk V3 Pro (wireless)');
});
