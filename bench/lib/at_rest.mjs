// SPDX-License-Identifier: GPL-3.0-or-later
// Memory at rest after use: what a window left open keeps of what it was used for. Two
// automation builds run side by side with two floor windows (bench/reference-window
// --floor: the app's engine setting) beside them, all read at the same moments: the WebGL
// floor, which shows its bare WebGL2 canvas when the second app shows its 3D view, and a
// reference that never shows it.
//
//   1. the first minute after connecting: readings from SETTLE_S to 60 s;
//   2. a scripted use, the same in both but for the Button section, which only the second
//      visits: every section twice, the self-test's read pass, a profile exported and
//      imported again, a macro saved and deleted;
//   3. 60 s at rest on the Basic section (the 3D view has let its context go), read over
//      its last READ_S seconds;
//   4. more visits to the 3D view (the second app and the floor), each left until the view
//      has let its context go, read after the third and after the tenth visit.
//
// The figures: without the Button section, the PSS at rest ÷ the first minute's; with it,
// the growth ÷ the floor's (a bare WebGL2 canvas shown and let go on the same schedule);
// and what the visits after the second add. Each is corrected for the machine (other
// WebKit processes coming and going move every window's share of the libraries) by the
// reference read at the same moments: a growth is the app's less the reference's, a ratio
// the app's first minute and that growth over its first minute. The private memory (USS)
// of each process, which no other process moves, is printed beside, and where the web
// process's growth lies in its memory map.
//
// The use is compressed in time: about two minutes of clicks for the ten minutes a person
// takes; the page rebuilds a section, runs a command or shows the view the same way
// whatever the pace, and the view's release delay is shortened for step 4 only.
// Run inside tools/with-simulated-mice with two mice (one for each app, which would
// otherwise answer each other's exchanges), with DISPLAY and TAVRIK_APP set:
//   node bench/lib/at_rest.mjs --reference BIN [--visits N] [--env NAME=VALUE]...
// --env adds to both apps' environment (TAVRIK_TEST_ENGINE=..., to compare settings).
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import {
  chooseOption,
  click,
  fill,
  pressButton,
  recordToasts,
  selectOptions,
  toastLog,
  toastTexts,
  waitForToast,
} from '../../tests/e2e/harness.mjs';
import {
  appProcess,
  launchApp,
  openSection,
  waitForConnected,
  waitForIdle,
  waitForRunningView,
} from './common.mjs';
import { mb, median, printVerdict, signedMb } from './figures.mjs';
import { processName, processTree, sampleTrees, sleep, startTraced, treePss } from './procs.mjs';

const FIRST_MINUTE_S = 60;
const SETTLE_S = 15;
const REST_S = 60;
const READ_S = 30;
const SECTIONS = ['Basic', 'LED', 'Button', 'Profiles', 'Macros', 'Sensor', 'Info'];
// Targets: at rest without the 3D view at most this times the first minute; with it, the
// growth at most the floor's; the visits after the second add at most this (noise).
const TARGET_PLAIN = 1.05;
const TARGET_FLOOR = 1.0;
const TARGET_VISITS_MB = 2;
// The view's release delay for the extra visits (its own is 15 s): the release is the same.
const VISIT_RELEASE_MS = 2000;

function options(argv) {
  const o = { visits: 10, env: {} };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--reference') o.reference = argv[++i];
    else if (argv[i] === '--visits') o.visits = Number(argv[++i]);
    else if (argv[i] === '--env') {
      const [key, ...value] = argv[++i].split('=');
      o.env[key] = value.join('=');
    } else throw new Error(`unknown option ${argv[i]}`);
  }
  if (!o.reference) throw new Error('--reference is needed');
  if (!(o.visits >= 3)) throw new Error('--visits takes a number of at least 3');
  return o;
}

// Private memory (USS) of a tree in kB: what no other process shares.
function treeUssKb(root) {
  let kb = 0;
  for (const pid of processTree(root)) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      for (const m of text.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)) kb += Number(m[1]);
    } catch {
      // The process ended.
    }
  }
  return kb;
}

// Where a process's PSS lies: the C heap, anonymous mappings (the JavaScript heap, the GL
// driver's, the JIT's code), the software GL driver's and LLVM's libraries, WebKit's, the
// other files.
function mapSplit(pid) {
  const split = { heap: 0, anonymous: 0, 'GL and LLVM': 0, WebKit: 0, 'other files': 0 };
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return split;
  }
  let kind = 'anonymous';
  for (const line of text.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const name = head[1];
      if (name === '[heap]') kind = 'heap';
      else if (name === '' || name.startsWith('[')) kind = 'anonymous';
      else if (/LLVM|gallium|swrast|libGL|libEGL|mesa|dri/i.test(name)) kind = 'GL and LLVM';
      else if (/webkit|javascriptcore/i.test(name)) kind = 'WebKit';
      else kind = 'other files';
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) split[kind] += Number(pss[1]);
  }
  return split;
}

// The JavaScript heap's size (kB) after the last full collection in an app's output, or
// null: JSC_logGC=1 prints "[GC<heap>: START ... => FullCollection, ..." and, at its end,
// "... => 1326kb, p=...". The page's heap is the one that collects most.
function jsHeapKb(output) {
  const byHeap = new Map();
  let full = null;
  for (const line of output.split('\n')) {
    const start = /^\[GC<(0x[0-9a-f]+)>: START .* => (\w+)Collection/.exec(line);
    if (start) full = start[2] === 'Full' ? start[1] : null;
    const end = /^\[GC<(0x[0-9a-f]+)>: .* => (\d+)kb, p=/.exec(line);
    if (!end) continue;
    const heap = byHeap.get(end[1]) ?? { count: 0, fullKb: null };
    heap.count += 1;
    if (full === end[1]) heap.fullKb = Number(end[2]);
    byHeap.set(end[1], heap);
  }
  const page = [...byHeap.values()].sort((a, b) => b.count - a.count)[0];
  return page?.fullKb ?? null;
}

// The web engine's process that renders a window's page (the largest below it).
function webProcess(root) {
  const pids = processTree(root).filter((p) => processName(p).startsWith('WebKitWebProces'));
  return pids.sort((a, b) => treePss(b).totalKb - treePss(a).totalKb)[0] ?? null;
}

// Readings of every window, one a second for `seconds`: each window's PSS and USS samples.
async function read(windows, seconds) {
  const readings = await sampleTrees(
    windows.map((w) => w.pid),
    seconds,
    (pid) => ({ pss: treePss(pid).totalKb, uss: treeUssKb(pid) }),
  );
  const samples = readings.map((tree) => ({
    pss: tree.map((r) => r.pss),
    uss: tree.map((r) => r.uss),
  }));
  const splits = windows.map((w) => (w.web ? mapSplit(w.web) : null));
  return { samples, splits };
}

// The reference window and the floor, started and at their first paint.
async function startWindow(reference, args) {
  const run = startTraced(reference, args);
  await run.waitFor('first-paint');
  return run;
}

// The floor's canvas follows the app's 3D view.
function floorSignals(run) {
  return {
    show: () => {
      run.milestones.delete('floor-shown');
      run.child.kill('SIGUSR1');
      return run.waitFor('floor-shown');
    },
    leave: () => run.child.kill('SIGUSR2'),
    // Leaves the canvas and lets its context go at once.
    leaveNow: () => {
      run.milestones.delete('floor-released');
      run.child.kill('SIGHUP');
      return run.waitFor('floor-released');
    },
  };
}

// Connects the page to the other simulated mouse (the one it did not connect to at start),
// so that the two apps never talk to one mouse at once.
async function connectToOther(driver) {
  const current = await driver.executeScript(
    'return document.querySelector(".device-setup .app-select-trigger").textContent.trim();',
  );
  const serial = (label) => label.split(' - ').pop();
  const other = (await selectOptions(driver, '.device-setup')).find(
    (label) => label.startsWith('/dev/') && serial(label) !== serial(current),
  );
  if (!other) throw new Error(`no second mouse to connect to (shown: ${current})`);
  await chooseOption(driver, '.device-setup', other);
  await recordToasts(driver);
  await click(driver, '.device-setup-body button', 'Connect');
  await driver.wait(
    async () => (await toastLog(driver)).some((t) => t.text.startsWith('Connected to ')),
    15000,
    'connected to the second mouse',
  );
  await waitForIdle(driver);
}

// Waits for a toast, or for one of the page's error toasts (the step then fails).
async function expectToast(driver, text) {
  await waitForToast(driver, text, 30000).catch(async (e) => {
    throw new Error(`${e.message}; toasts: ${JSON.stringify(await toastTexts(driver))}`);
  });
}

// Deletes the macro selected in the Macros section, confirming when the button asks for a
// second press.
async function deleteSelectedMacro(driver) {
  await pressButton(driver, 'Delete');
  const deleted = async () => (await toastTexts(driver)).includes('Macro deleted.');
  for (let i = 0; i < 20 && !(await deleted()); i++) {
    await sleep(250);
    const armed = await driver.executeScript(
      `return [...document.querySelectorAll('.macro-toolbar button')].find((b) => /delete/i.test(b.textContent) && b.textContent.trim() !== 'Delete')?.textContent.trim() ?? null;`,
    );
    if (armed) {
      await pressButton(driver, armed);
      break;
    }
  }
  await expectToast(driver, 'Macro deleted.');
}

// What is done in a section on its first visit of the use.
async function useSection(driver, section, macroId) {
  if (section === 'Button') {
    await waitForRunningView(driver);
    await sleep(2000);
  } else if (section === 'Profiles') {
    await pressButton(driver, 'Export Configs');
    await expectToast(driver, 'Profile YAML exported.');
    await pressButton(driver, 'Import Configs');
    await expectToast(driver, 'Profile YAML imported.');
  } else if (section === 'Macros') {
    const example = await driver.executeScript(
      'return document.querySelector(".macro-help pre").textContent;',
    );
    await fill(driver, 'Macro YAML', example);
    await fill(driver, 'Target ID', macroId);
    await pressButton(driver, 'Save as ID');
    await expectToast(driver, 'Macro saved.');
    await chooseOption(driver, '.macro-toolbar', macroId);
    await deleteSelectedMacro(driver);
  } else if (section === 'Info') {
    await click(driver, '.workspace button', 'Self-test');
    await waitForIdle(driver, 120000);
    const passed = await driver.executeScript(
      'return document.querySelector(".self-test-summary")?.textContent ?? null;',
    );
    if (!passed?.startsWith('Self-test passed')) throw new Error(`self-test: ${passed}`);
  }
}

// The scripted use: every section twice, what each does on the first pass.
async function scriptedUse(driver, { button, macroId, floor }) {
  for (let pass = 0; pass < 2; pass++) {
    for (const section of SECTIONS) {
      if (section === 'Button' && !button) continue;
      const shown = section === 'Button' && floor ? floor.show() : null;
      await openSection(driver, section);
      if (pass === 0 || section === 'Button') await useSection(driver, section, macroId);
      await shown;
      if (section === 'Button' && floor) floor.leave();
      await sleep(300);
    }
  }
  await openSection(driver, 'Basic');
}

// One more visit to the 3D view, left until it has let its context go; the floor's canvas
// the same.
async function visitView(driver, floor) {
  await Promise.all([
    (async () => {
      await openSection(driver, 'Button');
      await waitForRunningView(driver);
    })(),
    floor.show(),
  ]);
  await sleep(1000);
  await Promise.all([floor.leaveNow(), openSection(driver, 'Basic')]);
  await driver.wait(
    async () => driver.executeScript('return !window.__tavrikMouseView.state().hasContext;'),
    VISIT_RELEASE_MS + 10000,
    'the 3D view to let its context go',
  );
}

const o = options(process.argv.slice(2));
const stateHome = mkdtempSync(join(tmpdir(), 'tavrik-at-rest-'));
// The web process logs each collection of its JavaScript heap: the heap's size after the
// last full collection is printed with the figures.
const env = { ...o.env, XDG_STATE_HOME: stateHome, JSC_logGC: '1' };
const started = [];
let failed = false;
try {
  const reference = await startWindow(o.reference, ['--floor']);
  started.push(reference);
  const floorRun = await startWindow(o.reference, ['--floor']);
  started.push(floorRun);
  const floor = floorSignals(floorRun);
  const plain = await launchApp({ env });
  started.push(plain);
  await waitForConnected(plain.driver);
  const withView = await launchApp({ env });
  started.push(withView);
  await waitForConnected(withView.driver);
  await connectToOther(withView.driver);
  const windows = [
    { name: 'without Button', pid: appProcess(plain) },
    { name: 'with Button', pid: appProcess(withView) },
    { name: 'reference', pid: reference.child.pid },
    { name: 'floor', pid: floorRun.child.pid },
  ];
  for (const w of windows) w.web = webProcess(w.pid);

  await sleep(SETTLE_S * 1000);
  const first = await read(windows, FIRST_MINUTE_S - SETTLE_S);
  const useStarted = performance.now();
  await Promise.all([
    scriptedUse(plain.driver, { button: false, macroId: '0x002a' }),
    scriptedUse(withView.driver, { button: true, macroId: '0x002b', floor }),
  ]);
  const useSeconds = (performance.now() - useStarted) / 1000;
  await sleep((REST_S - READ_S) * 1000);
  const rest = await read(windows, READ_S);
  const released = await withView.driver.executeScript(
    'return !window.__tavrikMouseView.state().hasContext;',
  );

  // The extra visits, the second app only, read after the third and the last.
  await withView.driver.executeScript(
    `window.__tavrikMouseView.setReleaseDelay(${VISIT_RELEASE_MS});`,
  );
  const afterVisits = [];
  for (let visit = 3; visit <= o.visits; visit++) {
    await visitView(withView.driver, floor);
    if (visit === 3 || visit === o.visits) {
      await sleep(5000);
      afterVisits.push({ visit, reading: await read(windows, 10) });
    }
  }

  // Figures, each against the reference read at the same moments.
  const ref = (r) => r.samples[2].pss;
  const growthKb = (a, b, k, kind = 'pss') =>
    median(a.samples[k][kind]) -
    median(b.samples[k][kind]) -
    (kind === 'pss' ? median(ref(a)) - median(ref(b)) : 0);

  const plainRatio = 1 + growthKb(rest, first, 0) / median(first.samples[0].pss);
  failed = !printVerdict('8a. memory at rest after use, without Button', plainRatio, TARGET_PLAIN);
  console.log(
    `  first minute ${mb(median(first.samples[0].pss))}, at rest ${mb(median(rest.samples[0].pss))}; ` +
      `growth ${signedMb(growthKb(rest, first, 0))} less the reference's, private memory ` +
      `${signedMb(growthKb(rest, first, 0, 'uss'))}; reference ${mb(median(first.samples[2].pss))} -> ` +
      `${mb(median(rest.samples[2].pss))}`,
  );
  const viewGrowth = growthKb(rest, first, 1);
  const floorGrowth = growthKb(rest, first, 3);
  const viewRatio = viewGrowth / floorGrowth;
  failed =
    !printVerdict(
      '8b. memory at rest after use, with Button, over the WebGL floor',
      viewRatio,
      TARGET_FLOOR,
    ) || failed;
  console.log(
    `  growth ${signedMb(viewGrowth)} (${mb(median(first.samples[1].pss))} -> ` +
      `${mb(median(rest.samples[1].pss))}, ${(1 + viewGrowth / median(first.samples[1].pss)).toFixed(3)} of its first minute; ` +
      `private ${signedMb(growthKb(rest, first, 1, 'uss'))}); the floor's ${signedMb(floorGrowth)} ` +
      `(private ${signedMb(growthKb(rest, first, 3, 'uss'))}); context ${released ? 'let go' : 'STILL HELD'}`,
  );
  const [third, last] = afterVisits.map((v) => v.reading);
  const perVisits = growthKb(last, third, 1) / 1024;
  failed =
    !printVerdict(
      `8c. memory after visits 3 to ${o.visits} to the 3D view`,
      perVisits,
      TARGET_VISITS_MB,
      { unit: 'MB' },
    ) || failed;
  console.log(
    `  after visit 2 ${mb(median(rest.samples[1].pss))}, 3 ${mb(median(third.samples[1].pss))}, ` +
      `${o.visits} ${mb(median(last.samples[1].pss))}: ${signedMb(growthKb(third, rest, 1))} from visit 2 ` +
      `to 3 less the reference's growth (private ${signedMb(growthKb(third, rest, 1, 'uss'))}), ` +
      `${signedMb(growthKb(last, third, 1))} from 3 to ${o.visits} (private ` +
      `${signedMb(growthKb(last, third, 1, 'uss'))}); the floor ${signedMb(growthKb(third, rest, 3))} ` +
      `and ${signedMb(growthKb(last, third, 3))}; the view's release delay ${VISIT_RELEASE_MS / 1000} s, ` +
      `the floor's none`,
  );
  console.log(
    `  the use took ${useSeconds.toFixed(0)} s (both apps side by side); readings over ` +
      `${SETTLE_S}-${FIRST_MINUTE_S} s after connecting and the last ${READ_S} s of ${REST_S} s at rest`,
  );
  const heaps = [plain, withView].map((app) => jsHeapKb(app.output()));
  console.log(
    `  JavaScript heap after the last full collection: without Button ` +
      `${heaps[0] === null ? 'not seen' : mb(heaps[0])}, with Button ${heaps[1] === null ? 'not seen' : mb(heaps[1])}`,
  );
  // Where the web processes' growth lies.
  windows.forEach((w, k) => {
    const a = first.splits[k];
    const b = rest.splits[k];
    if (!a || !b) return;
    const parts = Object.keys(a).map((key) => `${key} ${signedMb(b[key] - a[key])}`);
    console.log(`  ${w.name}, web process: ${parts.join(', ')}`);
  });
} finally {
  for (const item of started.reverse()) await item.stop();
  rmSync(stateHome, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
// The harness's WebDriver client keeps sockets open; nothing else is left to wait for.
process.exit();
