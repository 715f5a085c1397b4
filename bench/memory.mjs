// SPDX-License-Identifier: GPL-3.0-or-later
// Memory: the proportional set size (PSS, /proc/PID/smaps_rollup) of tavrik and every web
// engine process it started, idle after connecting to one simulated mouse, against the
// reference window's (after its first paint). Both run at the same time and are read at
// the same moments: the libraries' pages are shared with every other process mapping
// them, so one window's PSS moves as other WebKit processes on the machine come and go,
// and only a reading taken at the same moment compares. Then the same with the Button
// section's 3D view shown, through the automation build (the production binary takes no
// remote control); with --study, each engine setting in STUDY, given to the automation
// build through TAVRIK_TEST_ENGINE. Last, two automation builds side by side, read together:
// one that showed the Button section and left it (the 3D view lets its WebGL context go a
// while after), against one that never showed it.
// Run inside tools/with-simulated-mice (one mouse), with DISPLAY set:
//   node bench/memory.mjs --tavrik BIN --automation BIN --reference BIN [--pairs N] [--study]
//   node bench/memory.mjs --automation BIN --visited-only

import {
  appProcess,
  launchApp,
  openSection,
  waitForConnected,
  waitForRunningView,
} from './lib/common.mjs';
import { describeParts, sleep, startTraced, treePss } from './lib/procs.mjs';
import { median, printVerdict } from './lib/figures.mjs';

const TARGET = 1.0;
// The 3D view lets its context go this long after the section is left (idle_release.ts).
const RELEASE_AFTER_MS = 15000;
// Long enough for the engine's start-up work (JIT, caches, the first collections) to
// settle; then SAMPLES readings a second apart.
const SETTLE_MS = 12000;
const SAMPLES = 8;
// The engine settings compared with --study, over the app's own (no hardware acceleration,
// otherwise WebKitGTK's defaults); each adds to or overrides the app's own.
const STUDY = [
  'accel=default',
  'accel=on-demand',
  'cache=viewer',
  'cache=viewer,pressure=96',
  'cache=viewer,trim',
];

function options(argv) {
  const o = { pairs: 3, study: false, visitedOnly: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--tavrik') o.tavrik = argv[++i];
    else if (a === '--automation') o.automation = argv[++i];
    else if (a === '--reference') o.reference = argv[++i];
    else if (a === '--pairs') o.pairs = Number(argv[++i]);
    else if (a === '--study') o.study = true;
    else if (a === '--visited-only') o.visitedOnly = true;
    else throw new Error(`unknown option ${a}`);
  }
  if (o.visitedOnly ? !o.automation : !o.tavrik || !o.reference) {
    throw new Error('--tavrik and --reference are needed, or --automation with --visited-only');
  }
  if (!process.env.DISPLAY) throw new Error('DISPLAY is not set');
  return o;
}

const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;

// Readings of the app's tree and the reference's, taken together after settling.
async function readTogether(appPid, refPid) {
  await sleep(SETTLE_MS);
  const app = [];
  const ref = [];
  for (let i = 0; i < SAMPLES; i++) {
    app.push(treePss(appPid));
    ref.push(treePss(refPid));
    await sleep(1000);
  }
  const ratio = median(app.map((a, i) => a.totalKb / ref[i].totalKb));
  return {
    ratio,
    appKb: median(app.map((a) => a.totalKb)),
    refKb: median(ref.map((r) => r.totalKb)),
    appParts: app[app.length - 1].parts,
    refParts: ref[ref.length - 1].parts,
  };
}

async function withReference(reference, measure) {
  const ref = startTraced(reference);
  try {
    await ref.waitFor('first-paint');
    return await measure(ref.child.pid);
  } finally {
    await ref.stop();
    await sleep(500);
  }
}

// The production binary, connected and idle.
function measureProduction(tavrik, reference) {
  return withReference(reference, async (refPid) => {
    const run = startTraced(tavrik);
    try {
      await run.waitFor('connected-paint');
      return await readTogether(run.child.pid, refPid);
    } finally {
      await run.stop();
    }
  });
}

// The automation build under WebKitWebDriver, with `engine` settings: connected and idle,
// then with the 3D view shown and running, and whether it drew with WebGL2.
function measureAutomation(automation, reference, engine) {
  return withReference(reference, async (refPid) => {
    process.env.TAVRIK_APP = automation;
    const app = await launchApp({ env: engine ? { TAVRIK_TEST_ENGINE: engine } : {} });
    try {
      const driver = app.driver;
      const pid = appProcess(app);
      await waitForConnected(driver);
      const idle = await readTogether(pid, refPid);
      await openSection(driver, 'Button');
      await waitForRunningView(driver);
      const shown = await readTogether(pid, refPid);
      const webgl2 = await driver.executeScript(
        'return !document.querySelector(".mouse-3d-error") && !!document.createElement("canvas").getContext("webgl2");',
      );
      return { idle, shown, webgl2 };
    } finally {
      await app.stop();
    }
  });
}

// Two automation builds at once, both connected and on the Basic section: one showed the
// Button section's 3D view and left it, the other never did.
async function measureVisited(automation) {
  process.env.TAVRIK_APP = automation;
  const apps = [];
  try {
    const never = await launchApp();
    apps.push(never);
    const visited = await launchApp();
    apps.push(visited);
    await waitForConnected(never.driver);
    await waitForConnected(visited.driver);
    const driver = visited.driver;
    await openSection(driver, 'Button');
    await waitForRunningView(driver);
    await sleep(2000);
    await openSection(driver, 'Basic');
    await sleep(RELEASE_AFTER_MS + 1000);
    const released = await driver.executeScript(
      'return !window.__tavrikMouseView.state().hasContext;',
    );
    const reading = await readTogether(appProcess(visited), appProcess(never));
    return { ...reading, released };
  } finally {
    for (const app of apps.reverse()) await app.stop();
  }
}

function printVisited(r) {
  printVerdict('2c. memory, after the 3D view was shown and left', r.ratio, TARGET);
  console.log(
    `  visited ${mb(r.appKb)}, never visited ${mb(r.refKb)} (two automation builds read ` +
      `together, ${(RELEASE_AFTER_MS + 1000 + SETTLE_MS) / 1000} s after leaving; context ` +
      `${r.released ? 'let go' : 'STILL HELD'})`,
  );
  console.log(`  (${describeParts(r.appParts)})`);
}

const o = options(process.argv.slice(2));
if (o.visitedOnly) {
  printVisited(await measureVisited(o.automation));
  process.exit(0);
}
const pairs = [];
for (let i = 0; i < o.pairs; i++) pairs.push(await measureProduction(o.tavrik, o.reference));
const last = pairs[pairs.length - 1];
printVerdict('2a. memory, idle after connecting', median(pairs.map((p) => p.ratio)), TARGET);
console.log(`  tavrik ${mb(median(pairs.map((p) => p.appKb)))} (${describeParts(last.appParts)})`);
console.log(
  `  reference ${mb(median(pairs.map((p) => p.refKb)))} (${describeParts(last.refParts)})`,
);
console.log(
  `  median of ${o.pairs} pairs run together, each ${SAMPLES} readings from ${SETTLE_MS / 1000} s after the paint`,
);

if (o.automation) {
  const r = await measureAutomation(o.automation, o.reference, '');
  printVerdict('2b. memory, 3D view shown', r.shown.ratio, TARGET);
  console.log(
    `  tavrik-automation ${mb(r.shown.appKb)} with the 3D view (reference ${mb(r.shown.refKb)}); ` +
      `connected and idle ${mb(r.idle.appKb)} (${r.idle.ratio.toFixed(3)}); ` +
      `WebGL2 ${r.webgl2 ? 'drawing' : 'NOT AVAILABLE'}`,
  );
  console.log(`  (${describeParts(r.shown.appParts)})`);
  if (o.study) {
    console.log('  engine settings (automation build; ratio to the reference, idle and 3D):');
    for (const engine of STUDY) {
      const v = await measureAutomation(o.automation, o.reference, engine);
      console.log(
        `    ${engine.padEnd(38)} idle ${v.idle.ratio.toFixed(3)} (${mb(v.idle.appKb)} : ${mb(v.idle.refKb)}), ` +
          `3D ${v.shown.ratio.toFixed(3)} (${mb(v.shown.appKb)} : ${mb(v.shown.refKb)}), ` +
          `WebGL2 ${v.webgl2 ? 'yes' : 'no'}`,
      );
    }
  }
}
if (o.automation) printVisited(await measureVisited(o.automation));
// The harness's WebDriver client keeps sockets open; nothing else is left to wait for.
process.exit(0);
