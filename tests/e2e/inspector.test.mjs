// SPDX-License-Identifier: GPL-3.0-or-later
// The production binary never opens a remote-inspector port, whatever its environment
// says; the automation build (the control) does. Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { it } from 'node:test';

import {
  appBinary,
  appEnvironment,
  freePort,
  startProcess,
  startXvfb,
  waitFor,
} from './harness.mjs';

function listening(port) {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.on('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

// Starts `binary` with the inspector variables set, waits until its page is up (the
// automation build's port answers, or a fixed time for the production one) and reports
// whether the port was open.
async function inspectorPortOpen(binary, display, waitMs) {
  const port = await freePort();
  // No session bus: the production binary is single-instance per bus, and another tavrik
  // on a shared one would take over this start.
  const env = appEnvironment(display, {
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}`,
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
  });
  const app = startProcess(binary, [], env);
  try {
    let open = false;
    try {
      await waitFor('the inspector port', async () => (open = await listening(port)), waitMs);
    } catch {
      // Not open within the time: the answer is false.
    }
    assert.equal(app.exited, false, `the app exited early:\n${app.output}`);
    return open;
  } finally {
    await app.stop();
  }
}

it('the production binary opens no remote-inspector port; the automation build does', async () => {
  const { xvfb, display } = await startXvfb();
  try {
    assert.equal(await inspectorPortOpen(appBinary('TAVRIK_APP'), display, 15000), true);
    assert.equal(await inspectorPortOpen(appBinary('TAVRIK_PRODUCTION_APP'), display, 5000), false);
  } finally {
    await xvfb.stop();
  }
});
