// The app's own defences, in the real engine. Closing the app: a calibration the app
// started and did not stop is stopped first, so the mouse is never left in driver mode
// (where its buttons do nothing outside the app), both when the window is closed and when
// the process gets SIGTERM. A command message nested deeper than the bridge accepts is
// answered with an error, and the app goes on. Every page file comes with the
// Content-Security-Policy header. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { describe, it } from 'node:test';

import { appBinary, appSession, invoke, simState, waitFor, waitForConnected } from './harness.mjs';

const DRIVER_MODE = 3;
const NORMAL_MODE = 0;

// The app's process: the child of WebKitWebDriver that runs the app binary.
function appPid(driverPid) {
  const binary = appBinary();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === driverPid && readlinkSync(`/proc/${entry}/exe`) === binary) return Number(entry);
    } catch {
      // The process ended while it was looked at.
    }
  }
  throw new Error('the app process was not found');
}

async function startCalibration(driver) {
  await waitForConnected(driver);
  const started = await invoke(driver, 'start_sensor_calibration');
  assert.equal(started.deviceMode, 'driver', JSON.stringify(started));
  assert.equal(simState().deviceMode, DRIVER_MODE);
}

const backInNormalMode = () =>
  waitFor('the mouse back in normal mode', () => simState().deviceMode === NORMAL_MODE, 10000);

describe('closing the window', () => {
  const session = appSession();

  it('answers a command message nested too deeply with an error', async () => {
    const driver = session.driver;
    await waitForConnected(driver);
    const reply = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const deep = '['.repeat(50000) + ']'.repeat(50000);
      window.webkit.messageHandlers.tavrik
        .postMessage('{"command":"get_info_state","args":{"a":' + deep + '}}')
        .then(done, (e) => done('rejected: ' + e));`);
    assert.deepEqual(JSON.parse(reply), {
      error: 'Malformed command message: it nests deeper than 64 levels',
    });
    const info = await invoke(driver, 'get_battery_state');
    assert.equal(info.percent, 78, 'the app goes on');
  });

  it('sends the policy as a header with every page file', async () => {
    const driver = session.driver;
    const policies = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const files = ['/index.html', new URL(document.querySelector('script[src]').src).pathname,
        new URL(document.querySelector('link[rel=stylesheet]').href).pathname, '/public/app-icon.png'];
      Promise.all(files.map((f) => fetch(f).then((r) => r.headers.get('Content-Security-Policy'))))
        .then(done, (e) => done(['failed: ' + e]));`);
    const meta = await driver.executeScript(
      'return document.querySelector(\'meta[http-equiv="Content-Security-Policy"]\').content;',
    );
    assert.deepEqual(policies, [meta, meta, meta, meta]);
  });

  it('stops a calibration left running', async () => {
    const driver = session.driver;
    await startCalibration(driver);
    await driver.close();
    await backInNormalMode();
    assert.equal(simState().sensor.calibrating, false);
  });
});

describe('SIGTERM', () => {
  const session = appSession();

  it('stops a calibration left running', async () => {
    await startCalibration(session.driver);
    process.kill(appPid(session.app.driverPid), 'SIGTERM');
    await backInNormalMode();
  });
});
