// SPDX-License-Identifier: GPL-3.0-or-later
// The app's own defences, in the real engine. Closing the app: a calibration the app
// started and did not stop is stopped first, so the mouse is never left in driver mode
// (where its buttons do nothing outside the app), both when the window is closed and when
// the process gets SIGTERM, also after the page connected to the mouse again (by itself, or
// after a reload once its web process died). A command message nested deeper than the
// bridge accepts is answered with an error, and the app goes on. Every page file comes with
// the Content-Security-Policy header. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { readdirSync, readlinkSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import {
  appPid,
  appSession,
  childPid,
  invoke,
  simState,
  waitFor,
  waitForConnected,
} from './harness.mjs';

const DRIVER_MODE = 3;
const NORMAL_MODE = 0;

// The descriptors `pid` holds on the simulated mice.
function mouseDescriptors(pid) {
  const mice = join(process.env.TAVRIK_SIM_DIR, 'mouse');
  return readdirSync(`/proc/${pid}/fd`).filter((fd) => {
    try {
      return readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith(mice);
    } catch {
      return false; // closed meanwhile
    }
  });
}

// The process that runs the app's page.
const webProcessPid = (driverPid) =>
  childPid(appPid(driverPid), (exe) => exe.endsWith('/WebKitWebProcess'), "the app's web process");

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

  it('stops a calibration left running, also after connecting to the mouse again', async () => {
    const driver = session.driver;
    await startCalibration(driver);
    const [{ path }] = await invoke(driver, 'list_supported_devices');
    const again = await invoke(driver, 'connect_device', { path });
    assert.equal(again.device?.path, path, JSON.stringify(again));
    assert.equal(simState().deviceMode, DRIVER_MODE, 'the same mouse goes on calibrating');
    await driver.close();
    await backInNormalMode();
    assert.equal(simState().sensor.calibrating, false);
  });
});

describe('SIGTERM', () => {
  const session = appSession();

  it('stops a calibration left running, also after the page was reloaded', async () => {
    await startCalibration(session.driver);
    // The app reloads the page once its web process dies; the page scans and connects to
    // the mouse again. WebDriver drops the session with the page, so the new connection is
    // seen from outside: the app's descriptors of the mouse (the connection's node and, for
    // the lock, each node of the mouse) are replaced.
    const app = appPid(session.app.driverPid);
    const before = mouseDescriptors(app);
    assert.ok(before.length > 0, 'the app holds the mouse open');
    process.kill(webProcessPid(session.app.driverPid), 'SIGKILL');
    await waitFor(
      'the reloaded page connected again',
      () => {
        const now = mouseDescriptors(app);
        return now.length === before.length && now.every((fd) => !before.includes(fd));
      },
      20000,
    );
    assert.equal(simState().deviceMode, DRIVER_MODE, 'the same mouse goes on calibrating');
    process.kill(app, 'SIGTERM');
    await backInNormalMode();
  });
});
