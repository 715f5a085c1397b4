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
//
// Figures 2b and 2c are given against the WebGL floor (the reference window with --floor:
// the app's engine setting and a bare WebGL2 canvas of the view's size, shown and let go
// on the app's schedule), because the engine keeps its software GL driver for the web
// process's life once any WebGL context existed: 2b is what showing the view adds to the
// app ÷ what showing the canvas adds to the floor, 2c what the app keeps after the view
// was left (visited minus never visited) ÷ what the floor keeps. The ratios to the empty
// reference are printed beside them, for the record.
// Run inside tools/with-simulated-mice (one mouse), with DISPLAY set:
//   node bench/memory.mjs --tavrik BIN --automation BIN --reference BIN [--pairs N]
//                         [--rounds N] [--study]
//   node bench/memory.mjs --automation BIN --reference BIN --visited-only [--rounds N]

import {
  appProcess,
  launchApp,
  openSection,
  waitForConnected,
  waitForRunningView,
} from './lib/common.mjs';
import { describeParts, sampleTrees, sleep, startTraced, treePss } from './lib/procs.mjs';
import { mb, median, printVerdict, signedMb } from './lib/figures.mjs';

const TARGET = 1.0;
// The app's increment over the floor's (figures 2b and 2c).
const FLOOR_TARGET = 1.05;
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
  const o = { pairs: 3, rounds: 1, study: false, visitedOnly: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--tavrik') o.tavrik = argv[++i];
    else if (a === '--automation') o.automation = argv[++i];
    else if (a === '--reference') o.reference = argv[++i];
    else if (a === '--pairs') o.pairs = Number(argv[++i]);
    else if (a === '--rounds') o.rounds = Number(argv[++i]);
    else if (a === '--study') o.study = true;
    else if (a === '--visited-only') o.visitedOnly = true;
    else throw new Error(`unknown option ${a}`);
  }
  if (!o.reference || (o.visitedOnly ? !o.automation : !o.tavrik)) {
    throw new Error(
      '--tavrik and --reference are needed, or --automation and --reference with --visited-only',
    );
  }
  if (!process.env.DISPLAY) throw new Error('DISPLAY is not set');
  return o;
}

// Readings of several process trees taken together after settling: for each, its PSS at
// every sample (kB) and its parts at the last.
async function readAll(pids) {
  await sleep(SETTLE_MS);
  const trees = await sampleTrees(pids, SAMPLES, treePss);
  return {
    samples: trees.map((readings) => readings.map((tree) => tree.totalKb)),
    parts: trees.map((readings) => readings.at(-1).parts),
  };
}

// The app's tree and the reference's, read together.
async function readTogether(appPid, refPid, ...others) {
  const { samples, parts } = await readAll([appPid, refPid, ...others]);
  const [app, ref] = samples;
  return {
    ratio: median(app.map((a, i) => a / ref[i])),
    appKb: median(app),
    refKb: median(ref),
    appParts: parts[0],
    refParts: parts[1],
    othersKb: samples.slice(2).map(median),
    samples,
  };
}

// The median over the samples of a - b, sample by sample (read at the same moments).
const differenceKb = (a, b) => median(a.map((x, i) => x - b[i]));

// The WebGL floor: the reference window in the app's engine setting, its canvas shown and
// let go on signals (see bench/reference/reference.cpp).
function startFloor(reference) {
  const run = startTraced(reference, ['--floor']);
  return {
    run,
    pid: () => run.child.pid,
    ready: () => run.waitFor('first-paint'),
    show: () => {
      run.milestones.delete('floor-shown');
      run.child.kill('SIGUSR1');
      return run.waitFor('floor-shown');
    },
    leave: () => {
      run.milestones.delete('floor-released');
      run.child.kill('SIGUSR2');
    },
    released: () => run.milestones.has('floor-released'),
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
// then with the 3D view shown and running, and whether it drew with WebGL2; the floor
// window beside it, read at the same moments, plain and then with its canvas shown.
function measureAutomation(automation, reference, engine) {
  return withReference(reference, async (refPid) => {
    process.env.TAVRIK_APP = automation;
    const floor = startFloor(reference);
    const app = await launchApp({ env: engine ? { TAVRIK_TEST_ENGINE: engine } : {} });
    try {
      const driver = app.driver;
      const pid = appProcess(app);
      await floor.ready();
      await waitForConnected(driver);
      const idle = await readTogether(pid, refPid, floor.pid());
      await Promise.all([
        (async () => {
          await openSection(driver, 'Button');
          await waitForRunningView(driver);
        })(),
        floor.show(),
      ]);
      const shown = await readTogether(pid, refPid, floor.pid());
      const [webgl2, canvas] = await driver.executeScript(
        'const c = document.querySelector(".mouse-3d-canvas"); return [!document.querySelector(".mouse-3d-error") && !!document.createElement("canvas").getContext("webgl2"), c ? c.width + " x " + c.height : "none"];',
      );
      const appKb = differenceKb(shown.samples[0], idle.samples[0]);
      const floorKb = differenceKb(shown.samples[2], idle.samples[2]);
      return { idle, shown, webgl2, canvas, appKb, floorKb, ratio: appKb / floorKb };
    } finally {
      await app.stop();
      await floor.run.stop();
    }
  });
}

// Two automation builds at once, both connected and on the Basic section: one showed the
// Button section's 3D view and left it, the other never did; and two floor windows started
// with them, one that showed its canvas on the same schedule and let it go, one that never
// did. All four are read together.
async function measureVisited(automation, reference) {
  process.env.TAVRIK_APP = automation;
  const apps = [];
  const floors = [];
  try {
    floors.push(startFloor(reference), startFloor(reference));
    const [floorNever, floorVisited] = floors;
    const never = await launchApp();
    apps.push(never);
    const visited = await launchApp();
    apps.push(visited);
    await Promise.all(floors.map((f) => f.ready()));
    await waitForConnected(never.driver);
    await waitForConnected(visited.driver);
    const driver = visited.driver;
    await Promise.all([
      (async () => {
        await openSection(driver, 'Button');
        await waitForRunningView(driver);
      })(),
      floorVisited.show(),
    ]);
    await sleep(2000);
    floorVisited.leave();
    await openSection(driver, 'Basic');
    await sleep(RELEASE_AFTER_MS + 1000);
    const released = await driver.executeScript(
      'return !window.__tavrikMouseView.state().hasContext;',
    );
    const reading = await readTogether(
      appProcess(visited),
      appProcess(never),
      floorVisited.pid(),
      floorNever.pid(),
    );
    const appKb = differenceKb(reading.samples[0], reading.samples[1]);
    const floorKb = differenceKb(reading.samples[2], reading.samples[3]);
    return {
      ...reading,
      released,
      floorReleased: floorVisited.released(),
      keptKb: appKb,
      floorKeptKb: floorKb,
      floorRatio: appKb / floorKb,
    };
  } finally {
    for (const app of apps.reverse()) await app.stop();
    for (const floor of floors) await floor.run.stop();
  }
}

async function rounds(n, measure) {
  const all = [];
  for (let i = 0; i < n; i++) all.push(await measure());
  return all;
}

const list = (values, show) => values.map(show).join(', ');

function printVisited(all) {
  const r = all[all.length - 1];
  const n = all.length;
  printVerdict(
    '2c. memory, 3D view left, over the WebGL floor',
    median(all.map((v) => v.floorRatio)),
    FLOOR_TARGET,
  );
  console.log(
    `  kept after leaving: tavrik ${signedMb(median(all.map((v) => v.keptKb)))}, floor ` +
      `${signedMb(median(all.map((v) => v.floorKeptKb)))} (visited minus never visited, read ` +
      `together ${(RELEASE_AFTER_MS + 1000 + SETTLE_MS) / 1000} s after leaving; ` +
      `${n === 1 ? 'one round' : `median of ${n} rounds: ${list(all, (v) => v.floorRatio.toFixed(3))}`}; ` +
      `context ${all.every((v) => v.released) ? 'let go' : 'STILL HELD'}, floor's ` +
      `${all.every((v) => v.floorReleased) ? 'let go' : 'STILL HELD'})`,
  );
  console.log(
    `  beside it, the old ratio: visited ÷ never visited ${median(all.map((v) => v.ratio)).toFixed(3)} ` +
      `(${mb(median(all.map((v) => v.appKb)))} : ${mb(median(all.map((v) => v.refKb)))}; ` +
      `floor ${mb(median(all.map((v) => v.othersKb[0])))} : ${mb(median(all.map((v) => v.othersKb[1])))})`,
  );
  console.log(`  (${describeParts(r.appParts)})`);
}

const o = options(process.argv.slice(2));
if (o.visitedOnly) {
  printVisited(await rounds(o.rounds, () => measureVisited(o.automation, o.reference)));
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
  const all = await rounds(o.rounds, () => measureAutomation(o.automation, o.reference, ''));
  const r = all[all.length - 1];
  printVerdict(
    '2b. memory, 3D view shown, over the WebGL floor',
    median(all.map((v) => v.ratio)),
    FLOOR_TARGET,
  );
  console.log(
    `  added by showing it: tavrik ${signedMb(median(all.map((v) => v.appKb)))}, floor ` +
      `${signedMb(median(all.map((v) => v.floorKb)))} (shown minus before showing; ` +
      `${all.length === 1 ? 'one round' : `median of ${all.length} rounds: ${list(all, (v) => v.ratio.toFixed(3))}`}; ` +
      `canvas ${r.canvas}, WebGL2 ${r.webgl2 ? 'drawing' : 'NOT AVAILABLE'})`,
  );
  console.log(
    `  beside it, the old ratio to the reference: ${median(all.map((v) => v.shown.ratio)).toFixed(3)} ` +
      `(${mb(median(all.map((v) => v.shown.appKb)))} with the 3D view : ${mb(median(all.map((v) => v.shown.refKb)))}); ` +
      `connected and idle ${mb(median(all.map((v) => v.idle.appKb)))} (${median(all.map((v) => v.idle.ratio)).toFixed(3)}); ` +
      `floor ${mb(median(all.map((v) => v.idle.othersKb[0])))}, with its canvas ${mb(median(all.map((v) => v.shown.othersKb[0])))}`,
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
if (o.automation) {
  printVisited(await rounds(o.rounds, () => measureVisited(o.automation, o.reference)));
}
// The harness's WebDriver client keeps sockets open; nothing else is left to wait for.
process.exit(0);
