// SPDX-License-Identifier: GPL-3.0-or-later
// The app and tavrikctl on one mouse: the app stays connected, yet tavrikctl works beside
// it, and while both read at once neither takes the other's reply. Runs inside
// `tools/with-simulated-mice --latency-ms 2 --model 00ab`.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { appSession, invoke, tavrikctlBatch, waitForConnected } from './harness.mjs';

const session = appSession();
const READS = 100;

const connect = (path) => ({ command: 'connect_device', args: { path } });
const button = (profile, name) => ({ profile, button: name, hypershift: false });
const setKey = (profile, name, key) => ({
  command: 'set_button_mapping',
  args: {
    mapping: { ...button(profile, name), category: 'keyboard', payload: { key, modifier: [] } },
  },
});

it('tavrikctl works beside the connected app, and neither reads the other’s replies', async () => {
  const driver = session.driver;
  await waitForConnected(driver);
  const [{ path }] = await invoke(driver, 'list_supported_devices');

  // The app holds its connection, not the mouse: tavrikctl is not kept waiting.
  const setup = await tavrikctlBatch([
    connect(path),
    setKey('red', 'left', 4),
    setKey('white', 'right', 5),
  ]);
  assert.deepEqual(
    setup.filter((answer) => !('ok' in answer)),
    [],
    'tavrikctl beside the idle app',
  );

  const read = { command: 'get_button_mapping', args: button('white', 'right') };
  const fromTavrikctl = tavrikctlBatch([connect(path), ...Array(READS).fill(read)]);
  const fromApp = [];
  for (let i = 0; i < READS; i++) {
    fromApp.push(await invoke(driver, 'get_button_mapping', button('red', 'left')));
  }
  const answers = (await fromTavrikctl).slice(1);

  const wrongInApp = fromApp.filter((a) => a.error || a.payload.key !== 4);
  const wrongInTavrikctl = answers.filter((a) => !('ok' in a) || a.ok.payload.key !== 5);
  assert.deepEqual(wrongInApp, [], 'the app reads red’s left button');
  assert.deepEqual(wrongInTavrikctl, [], 'tavrikctl reads white’s right button');
  assert.equal(answers.length, READS);
});
