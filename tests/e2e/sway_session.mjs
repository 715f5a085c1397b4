// SPDX-License-Identifier: GPL-3.0-or-later
// A headless Sway session of an unprivileged user's, for suites that meet a wlroots
// compositor. Sway refuses to run as root, so the session's programs run as one user
// (nobody, by default) through setpriv, in a runtime directory made for that user:
//
//   const sway = await startUserSwaySession();
//   const foot = sway.start('foot', ['--app-id=one', 'sleep', '600']);  // as the user
//   sway.swaymsg('[app_id="one"] focus');
//   ...
//   await sway.stop();   // everything the session started, then sway, then the directory
//
// Rendering is in software (pixman) on wlroots' headless backend, with one output and no
// input devices. Every program started through the session gets --pdeathsig, so it ends
// with the test's process even if the test dies, and stop() also ends any program still
// running with the session's runtime directory in its environment (as what sway's own exec
// starts would be).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  chmodSync,
  chownSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startProcess, waitFor } from './harness.mjs';

// The processes whose environment names `runtimeDir` as XDG_RUNTIME_DIR.
export function sessionPids(runtimeDir) {
  const wanted = `XDG_RUNTIME_DIR=${runtimeDir}`;
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0').includes(wanted)) {
        pids.push(Number(entry));
      }
    } catch {
      // Ended while it was looked at, or a kernel thread.
    }
  }
  return pids;
}

// `config`: lines added to the session's Sway configuration. `uid`/`gid`: the user.
export async function startUserSwaySession({ uid = 65534, gid = 65534, config = '' } = {}) {
  const runtimeDir = mkdtempSync(join(tmpdir(), 'tavrik-sway-'));
  const home = join(runtimeDir, 'home');
  mkdirSync(home);
  const configFile = join(runtimeDir, 'config');
  writeFileSync(configFile, `xwayland disable\n${config}\n`);
  for (const path of [runtimeDir, home, configFile]) chownSync(path, uid, gid);
  chmodSync(runtimeDir, 0o700);

  const asUser = (command, args) => [
    'setpriv',
    [
      `--reuid=${uid}`,
      `--regid=${gid}`,
      '--clear-groups',
      '--pdeathsig',
      'TERM',
      '--',
      command,
      ...args,
    ],
  ];
  // A clean environment: nothing of the test's own session (an X display, a bus) leaks in.
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    LANG: 'C.UTF-8',
    XDG_RUNTIME_DIR: runtimeDir,
  };
  const started = [];
  const session = {
    runtimeDir,
    env,
    // A program of the session, as the user, with the session's environment and `extra`.
    start(command, args = [], extra = {}) {
      const proc = startProcess(...asUser(command, args), { ...env, ...extra });
      started.push(proc);
      return proc;
    },
    // A program run to its end, as the user.
    run(command, args = [], extra = {}) {
      return spawnSync(...asUser(command, args), {
        env: { ...env, ...extra },
        encoding: 'utf8',
        timeout: 20000,
      });
    },
    // A sway command through its IPC socket; fails the test when sway refuses it.
    swaymsg(command) {
      const out = session.run('swaymsg', [command]);
      assert.equal(out.status, 0, `swaymsg ${command}: ${out.stdout}${out.stderr}`);
      return out.stdout;
    },
    async stop() {
      for (const proc of started.reverse()) await proc.stop();
      await sway.stop();
      for (const pid of sessionPids(runtimeDir)) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // Already gone.
        }
      }
      rmSync(runtimeDir, { recursive: true, force: true });
    },
  };

  const sway = startProcess(...asUser('sway', ['-c', configFile]), {
    ...env,
    WLR_BACKENDS: 'headless',
    WLR_RENDERER: 'pixman',
    WLR_HEADLESS_OUTPUTS: '1',
    WLR_LIBINPUT_NO_DEVICES: '1',
  });
  try {
    let sockets = [];
    await waitFor('sway to listen', () => {
      if (sway.exited) throw new Error(`sway exited:\n${sway.output}`);
      sockets = readdirSync(runtimeDir);
      return (
        sockets.some((f) => /^wayland-\d+$/.test(f)) && sockets.some((f) => /^sway-ipc\./.test(f))
      );
    });
    env.WAYLAND_DISPLAY = sockets.find((f) => /^wayland-\d+$/.test(f));
    env.SWAYSOCK = join(
      runtimeDir,
      sockets.find((f) => /^sway-ipc\./.test(f)),
    );
    await waitFor(
      'sway to answer',
      () => session.run('swaymsg', ['-t', 'get_outputs']).status === 0,
    );
  } catch (e) {
    await session.stop();
    throw e;
  }
  session.sway = sway;
  return session;
}
