// SPDX-License-Identifier: GPL-3.0-or-later
// One tavrik per desktop session: a second start while the window is open hands over to
// the running app, which brings its window to the front, and exits; no second window, no
// second process competing for the mouse. Also: the window's WM_CLASS is what the desktop
// entry's StartupWMClass names, so the desktop matches the window to its launcher.
// The production binary, on an X display of its own with a session bus of its own; runs
// inside `tools/with-simulated-mice --none`.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { it } from 'node:test';

import {
  appBinary,
  appEnvironment,
  exitOf,
  startProcess,
  startSessionBus,
  startXvfb,
  waitFor,
} from './harness.mjs';

const appId = process.env.TAVRIK_APP_ID;
const desktopFile = process.env.TAVRIK_DESKTOP_FILE;

function x(command, args, env) {
  try {
    return execFileSync(command, args, {
      env,
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    }).trim();
  } catch {
    return ''; // xdotool search finds nothing: status 1
  }
}

// The mapped top-level windows whose WM_CLASS instance is the application id.
function appWindows(env) {
  const pattern = `^${appId.replaceAll('.', '\\.')}$`;
  return x('xdotool', ['search', '--onlyvisible', '--classname', pattern], env)
    .split('\n')
    .filter(Boolean);
}

// The processes running this binary.
function processesOf(binary) {
  const target = realpathSync(binary);
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === target) pids.push(Number(entry));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return pids.sort();
}

it('a second start focuses the running window and exits', async () => {
  assert.ok(appId && desktopFile, 'TAVRIK_APP_ID and TAVRIK_DESKTOP_FILE are set');
  const binary = appBinary('TAVRIK_PRODUCTION_APP');
  const stops = [];
  try {
    const { xvfb, display } = await startXvfb();
    stops.push(xvfb);
    const { bus, address: busAddress } = await startSessionBus();
    stops.push(bus);
    const env = appEnvironment(display, { DBUS_SESSION_BUS_ADDRESS: busAddress });

    const first = startProcess(binary, [], env);
    stops.push(first);
    let windows = [];
    await waitFor('the first window', () => {
      assert.equal(first.exited, false, `the first start exited:\n${first.output}`);
      windows = appWindows(env);
      return windows.length === 1;
    });
    const [window] = windows;
    assert.equal(x('xdotool', ['getwindowpid', window], env), String(first.child.pid));

    // The window's class is the desktop entry's StartupWMClass (and the app id).
    const startupWmClass = /^StartupWMClass=(.*)$/m.exec(readFileSync(desktopFile, 'utf8'))?.[1];
    assert.equal(startupWmClass, appId);
    assert.equal(
      x('xprop', ['-id', window, 'WM_CLASS'], env),
      `WM_CLASS(STRING) = "${appId}", "${appId}"`,
    );

    // Another window takes the focus; the second start must take it back.
    const other = startProcess('xmessage', ['-name', 'tavrik-test-other', 'another window'], env);
    stops.push(other);
    let otherWindow = '';
    await waitFor('the other window', () => {
      [otherWindow] = x(
        'xdotool',
        ['search', '--onlyvisible', '--classname', '^tavrik-test-other$'],
        env,
      ).split('\n');
      return !!otherWindow;
    });
    x('xdotool', ['windowfocus', '--sync', otherWindow], env);
    assert.equal(x('xdotool', ['getwindowfocus', '-f'], env), otherWindow);

    const second = startProcess(binary, [], env);
    stops.push(second);
    const code = await Promise.race([
      exitOf(second),
      new Promise((r) => setTimeout(() => r('still running after 15 s'), 15000)),
    ]);
    assert.equal(code, 0, `the second start: ${second.output}`);

    await waitFor(
      'the focus back on the tavrik window',
      () => {
        return x('xdotool', ['getwindowfocus', '-f'], env) === window;
      },
      10000,
    );
    assert.equal(first.exited, false, `the first start exited:\n${first.output}`);
    assert.deepEqual(appWindows(env), [window]);
    assert.deepEqual(processesOf(binary), [first.child.pid]);

    // Only the instance that talks to the mouse records a trace: a start with --trace while
    // one runs says so and writes nothing.
    const traceFile = join(tmpdir(), `tavrik-trace-${process.pid}.jsonl`);
    const traced = startProcess(binary, ['--trace', traceFile], env);
    stops.push(traced);
    const traceCode = await Promise.race([
      exitOf(traced),
      new Promise((r) => setTimeout(() => r('still running after 15 s'), 15000)),
    ]);
    assert.equal(traceCode, 1, `the start with --trace: ${traced.output}`);
    assert.match(traced.output, /tavrik is already running; close it, then start it with --trace/);
    assert.equal(existsSync(traceFile), false);
    assert.deepEqual(processesOf(binary), [first.child.pid]);
  } finally {
    for (const proc of stops.reverse()) await proc.stop();
  }
});
