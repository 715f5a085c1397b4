// SPDX-License-Identifier: GPL-3.0-or-later
// The background mode's costs, side by side in one run, on a session bus of its own:
//   background-memory: the proportional set size of `tavrik --background`, connected and
//     idle, against bench/reference/background.cpp (a GTK application holding itself
//     without a window, owning a bus name), and that neither has a web process;
//   background-window: the app's memory after its window was opened, used and closed,
//     against the same app before the window was ever opened, with no web process left;
//   background-idle-cpu: the processor time the background app takes while nothing
//     changes (default 600 s: nothing polls, the battery's five-minute read aside).
// Runs inside tools/with-simulated-mice (one 00ab mouse) on an X display (DISPLAY).
//   node bench/background.mjs --tavrik BIN --reference BIN --close-window BIN
//        [--pairs N] [--idle-seconds N]
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

import { startProcess, waitFor } from '../tests/e2e/harness.mjs';
import {
  APP_ID,
  appConnected,
  nameOwnerPid,
  readOptions,
  runIn,
  startDesktop,
} from './lib/app_bus.mjs';
import { mb, median, printVerdict } from './lib/figures.mjs';
import {
  cpuSeconds,
  describeParts,
  processTree,
  processName,
  sleep,
  treePss,
} from './lib/procs.mjs';

const REFERENCE_ID = 'io.github.tavrik.BenchReference';
// How long a process is left alone before it is measured.
const SETTLE_MS = 3000;

const options = (argv) =>
  readOptions(
    argv,
    { pairs: 3, idleSeconds: 600 },
    {
      '--tavrik': 'tavrik',
      '--reference': 'reference',
      '--close-window': 'closeWindow',
      '--pairs': ['pairs', Number],
      '--idle-seconds': ['idleSeconds', Number],
    },
    ['--tavrik', '--reference', '--close-window'],
  );

// The web engine's processes below `pid` (WebKitWebProcess, WebKitNetworkProcess).
const webProcesses = (pid) => processTree(pid).filter((p) => /^WebKit/.test(processName(p)));

// The app process's PSS by kind: heap and other anonymous memory, and mapped files.
function rollup(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const threads = readdirSync(`/proc/${pid}/task`).length;
  const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
  return `anonymous ${mb(kb('Pss_Anon'))}, files ${mb(kb('Pss_File'))}, ${threads} threads`;
}

async function main() {
  const o = options(process.argv.slice(2));
  const desktop = await startDesktop();
  try {
    const { env } = desktop;
    const run = runIn(env);
    // The process that owns `name` now: a process just stopped may still hold it for a moment,
    // and a new start would then only hand over to it.
    const ownerPid = (name) => nameOwnerPid(run, name);
    const connected = () => appConnected(run);
    const windows = () =>
      run('xdotool', [
        'search',
        '--onlyvisible',
        '--classname',
        `^${APP_ID.replaceAll('.', '\\.')}$`,
      ])
        .stdout.split('\n')
        .filter(Boolean);

    const memory = [];
    const window = [];
    let webLeft = 0;
    let lastApp = null;
    // The first GTK process on a fresh display pays for caches the later ones find ready; a
    // start of the reference that is not measured pays it.
    const warmUp = startProcess(o.reference, [], env);
    await waitFor(
      'the warm-up on the bus',
      () => ownerPid(REFERENCE_ID) === warmUp.child.pid,
      20000,
    );
    await sleep(SETTLE_MS);
    await warmUp.stop();
    for (let pair = 0; pair < o.pairs; pair++) {
      await waitFor('the name released', () => ownerPid(REFERENCE_ID) === 0, 10000);
      const reference = startProcess(o.reference, [], env);
      await waitFor(
        'the reference on the bus',
        () => ownerPid(REFERENCE_ID) === reference.child.pid,
        20000,
      );
      await sleep(SETTLE_MS);
      const ref = treePss(reference.child.pid);
      console.log(`  reference: ${rollup(reference.child.pid)}`);
      webLeft += webProcesses(reference.child.pid).length;
      await reference.stop();

      await waitFor('the name released', () => ownerPid(APP_ID) === 0, 10000);
      const app = startProcess(o.tavrik, ['--background'], env);
      await waitFor(
        'the app connected',
        () => ownerPid(APP_ID) === app.child.pid && connected(),
        20000,
      );
      await sleep(SETTLE_MS);
      const before = treePss(app.child.pid);
      const beforeRollup = rollup(app.child.pid);
      webLeft += webProcesses(app.child.pid).length;
      memory.push(before.totalKb / ref.totalKb);

      // The window: opened by a second start, left to connect and draw, then closed.
      const second = startProcess(o.tavrik, [], env);
      await waitFor('the second start done', () => second.exited, 15000);
      await waitFor('the window', () => windows().length === 1, 20000);
      await waitFor('the page', () => webProcesses(app.child.pid).length > 0, 20000);
      await sleep(SETTLE_MS * 2);
      const opened = treePss(app.child.pid);
      spawnSync(o.closeWindow, [windows()[0]], { env });
      await waitFor(
        'the web processes gone',
        () => webProcesses(app.child.pid).length === 0,
        20000,
      );
      await sleep(SETTLE_MS);
      const after = treePss(app.child.pid);
      console.log(`  app after the window: ${rollup(app.child.pid)}; before: ${beforeRollup}`);
      window.push(after.totalKb / before.totalKb);
      console.log(
        `  pair ${pair + 1}: reference ${mb(ref.totalKb)}, background ` +
          `${mb(before.totalKb)} (${describeParts(before.parts)}), window open ` +
          `${mb(opened.totalKb)}, closed ${mb(after.totalKb)}`,
      );
      if (pair === o.pairs - 1) lastApp = app;
      else await app.stop();
    }
    printVerdict('background-memory', median(memory), 1.25);
    console.log(`  web processes of either, without a window: ${webLeft}`);
    printVerdict('background-window', median(window), 1.1);

    // Idle: the last app, its window closed again, left alone.
    const start = cpuSeconds(lastApp.child.pid);
    await sleep(o.idleSeconds * 1000);
    const used = cpuSeconds(lastApp.child.pid) - start;
    printVerdict('background-idle-cpu', used, 1);
    console.log(`  seconds of processor time over ${o.idleSeconds} s idle, connected`);
    await lastApp.stop();
  } finally {
    await desktop.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
