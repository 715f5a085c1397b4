// SPDX-License-Identifier: GPL-3.0-or-later
// Processor time of the app and its web engine processes while the page sits untouched:
// with the Button section (and its 3D view) shown, against the Basic section shown, in
// turn in the same app. The view beats its selected part's pulse for a few seconds after
// it is shown and then rests: the figure is measured from then on, and what the beats
// cost is printed beside it. Runs inside tools/with-simulated-mice on the automation build
// (TAVRIK_APP), which exposes the 3D view's state to WebDriver.
//   node bench/lib/idle_cpu.mjs [--seconds N] [--rounds N]
// --seconds is each side's measuring time (60 by default; a few seconds for a quick look).
import { readFileSync } from 'node:fs';

import {
  appProcess,
  launchApp,
  openSection,
  waitForConnected,
  waitForRunningView,
} from './common.mjs';
import { median, printVerdict } from './figures.mjs';
import { processTree, sleep } from './procs.mjs';

const TARGET = 3;
// How long each side is left alone before its measuring starts: the section's opening
// loads, the view's first frames and its highlight easing are over by then.
const SETTLE_MS = 3000;
// The longest the view may take to come to rest after it is shown (its pulse lasts about
// 5.5 s); measuring starts then even if it has not.
const REST_WITHIN_MS = 20000;

function options(argv) {
  const o = { seconds: 60, rounds: 2 };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--seconds') o.seconds = Number(argv[++i]);
    else if (argv[i] === '--rounds') o.rounds = Number(argv[++i]);
    else throw new Error(`unknown option ${argv[i]}`);
  }
  if (!(o.seconds > 0 && o.rounds > 0)) throw new Error('--seconds and --rounds take numbers');
  return o;
}

// Clock ticks a second, as /proc/PID/stat counts them (100 on Linux).
const TICKS = 100;

// User and system time of every process in the tree, in seconds (the threads that ended
// included: the kernel adds them to their process).
function treeCpuSeconds(root) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // The process ended.
    }
  }
  return ticks / TICKS;
}

async function measure(pid, seconds) {
  const before = treeCpuSeconds(pid);
  await sleep(seconds * 1000);
  return treeCpuSeconds(pid) - before;
}

const o = options(process.argv.slice(2));
const app = await launchApp();
let failed = false;
try {
  const driver = app.driver;
  const pid = appProcess(app);
  await waitForConnected(driver);
  const basics = [];
  const buttons = [];
  const ratios = [];
  const backgrounds = [];
  const pulses = [];
  let view = null;
  for (let round = 0; round < o.rounds; round++) {
    await openSection(driver, 'Basic');
    await sleep(SETTLE_MS);
    const basic = await measure(pid, o.seconds);
    await openSection(driver, 'Button');
    await waitForRunningView(driver);
    const pulseFrom = { cpu: treeCpuSeconds(pid), at: performance.now() };
    const rested = await driver
      .wait(
        async () =>
          (await driver.executeScript('return window.__tavrikMouseView.state().plan;')) === 'rest',
        REST_WITHIN_MS,
      )
      .then(
        () => true,
        () => false,
      );
    pulses.push({
      rested,
      seconds: (performance.now() - pulseFrom.at) / 1000,
      cpu: treeCpuSeconds(pid) - pulseFrom.cpu,
    });
    const framesBefore = await driver.executeScript(
      'return window.__tavrikMouseView.state().frames;',
    );
    const button = await measure(pid, o.seconds);
    view = await driver.executeScript(
      'return { ...window.__tavrikMouseView.state(), focused: document.hasFocus() };',
    );
    view.drawn = view.frames - framesBefore;
    // The same with the window in the background, as the page sees it (blur and focus
    // events; the view draws no pulse without the focus).
    await driver.executeScript('window.dispatchEvent(new Event("blur"));');
    await sleep(500);
    backgrounds.push(await measure(pid, o.seconds));
    await driver.executeScript('window.dispatchEvent(new Event("focus"));');
    basics.push(basic);
    buttons.push(button);
    // A side that used no measurable time counts as one clock tick.
    ratios.push(button / Math.max(basic, 1 / TICKS));
  }
  failed = !printVerdict('0. idle 3D view, processor time', median(ratios), TARGET);
  const perMinute = (s) => `${((median(s) * 60) / o.seconds).toFixed(2)} s a minute`;
  console.log(
    `  Button section shown ${perMinute(buttons)}, Basic section shown ${perMinute(basics)} ` +
      `(app and web processes; rounds: ${ratios.map((r) => r.toFixed(1)).join(' ')}; ` +
      `${o.seconds} s a side)`,
  );
  console.log(
    `  3D view: ${(view.drawn / o.seconds).toFixed(1)} frames a second while untouched ` +
      `(plan ${view.plan}; window ${view.focused ? 'focused' : 'not focused'})`,
  );
  const pulse = pulses[pulses.length - 1];
  console.log(
    `  after being shown: ${pulse.rested ? 'came to rest' : 'still drawing'} ` +
      `${pulse.seconds.toFixed(1)} s after its first frames, ${pulse.cpu.toFixed(2)} s of ` +
      `processor time meanwhile (measuring starts then)`,
  );
  console.log(
    `  window in the background (blur event): Button section shown ${perMinute(backgrounds)}, ` +
      `${(median(backgrounds) / Math.max(median(basics), 1 / TICKS)).toFixed(2)} times the Basic section's`,
  );
} finally {
  await app.stop();
}
process.exitCode = failed ? 1 : 0;
// The harness's WebDriver client keeps sockets open; nothing else is left to wait for.
process.exit();
