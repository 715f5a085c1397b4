// SPDX-License-Identifier: GPL-3.0-or-later
// `tavrik --trace FILE`: the app records its session, through the page's own commands, in
// a trace that names the model and holds no serial. Runs inside
// `tools/with-simulated-mice` (one 00ab mouse, serial PM2237H10405678).
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { it } from 'node:test';

import { invoke, launchApp, waitForConnected } from './harness.mjs';

it('records the window session: commands, exchanges, the model, no serial', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tavrik-trace-'));
  const file = join(dir, 'trace.jsonl');
  const app = await launchApp({ args: ['--trace', file] });
  try {
    await waitForConnected(app.driver);
    const info = await invoke(app.driver, 'get_info_state');
    assert.equal(info.error, undefined);
    // The diagnostics report holds the session's trace so far.
    const report = await invoke(app.driver, 'get_diagnostics', {
      keepSerial: false,
      extraLines: [],
    });
    assert.equal(report.error, undefined);
    assert.ok(
      report.text.includes(`\nFrom ${file}:\n{"type":"trace","format":1,"program":"tavrik"`),
    );
    assert.ok(!report.text.includes('No protocol trace'));
    assert.ok(!report.text.includes('PM2237H10405678'), 'no serial in the report');
  } finally {
    await app.stop();
  }
  const text = readFileSync(file, 'utf8');
  rmSync(dir, { recursive: true });
  const lines = text
    .trim()
    .split('\n')
    .map((line) => JSON.parse(line));

  const [header] = lines;
  assert.equal(header.type, 'trace');
  assert.equal(header.program, 'tavrik');
  assert.equal(header.model, 'Razer Basilisk V3 Pro (wireless)');
  assert.equal(header.usbId, '1532:00ab');
  assert.equal(header.serial, 'replaced');

  const commands = lines.filter((l) => l.type === 'command').map((l) => l.name);
  for (const name of ['list_supported_devices', 'connect_device', 'get_info_state']) {
    assert.ok(commands.includes(name), `${name} in ${commands}`);
  }
  const exchanges = lines.filter((l) => l.type === 'exchange');
  assert.ok(exchanges.length > 10);
  assert.ok(exchanges.every((e) => /^[0-9a-f]{180}$/.test(e.sent)));
  assert.ok(!text.includes('PM2237H10405678'), 'the serial is nowhere');
  // The window closed normally: the trace says so.
  assert.deepEqual(lines.at(-1).type, 'end');
});
