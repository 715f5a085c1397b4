// Memory: the proportional set size (PSS, /proc/PID/smaps_rollup) of tavrik and every web
// engine process it started, idle after connecting to one simulated mouse, against the
// reference window's (after its first paint), measured in turn and compared pair by pair.
// Then the same with the Button section's 3D view shown, through the automation build
// (the production binary takes no remote control); with --study, each engine setting in
// STUDY, given to the automation build through TAVRIK_TEST_ENGINE.
// Run inside tools/with-simulated-mice (one mouse), with DISPLAY set:
//   node bench/memory.mjs --tavrik BIN --automation BIN --reference BIN [--pairs N] [--study]

import { launchApp, openSection, waitForConnected } from '../tests/e2e/harness.mjs';
import {
  describeParts,
  median,
  processName,
  processTree,
  sleep,
  startTraced,
  treePss,
  verdict,
} from './lib/procs.mjs';

const TARGET = 1.0;
// Long enough for the engine's own start-up work (JIT, caches, the network process's
// spin-up) to settle.
const SETTLE_MS = 6000;
// The engine settings compared with --study: WebKitGTK's defaults first.
const STUDY = [
  'accel=default,cache=default',
  'cache=viewer',
  'accel=never',
  'accel=never,cache=viewer',
  'cache=viewer,pressure=96',
  'cache=viewer,trim',
];

function options(argv) {
  const o = { pairs: 3, study: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--tavrik') o.tavrik = argv[++i];
    else if (a === '--automation') o.automation = argv[++i];
    else if (a === '--reference') o.reference = argv[++i];
    else if (a === '--pairs') o.pairs = Number(argv[++i]);
    else if (a === '--study') o.study = true;
    else throw new Error(`unknown option ${a}`);
  }
  if (!o.tavrik || !o.reference) throw new Error('--tavrik and --reference are needed');
  if (!process.env.DISPLAY) throw new Error('DISPLAY is not set');
  return o;
}

const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;

// A window started directly: its PSS once `milestone` is reached and it has settled.
async function measureTraced(command, milestone) {
  const run = startTraced(command);
  try {
    await run.waitFor(milestone);
    await sleep(SETTLE_MS);
    return treePss(run.child.pid);
  } finally {
    await run.stop();
    await sleep(500);
  }
}

// The automation build under WebKitWebDriver, with `engine` settings: PSS connected and
// idle, then with the 3D view shown and running, and whether it drew with WebGL2.
async function measureAutomation(automation, engine) {
  process.env.TAVRIK_APP = automation;
  const app = await launchApp({ env: engine ? { TAVRIK_TEST_ENGINE: engine } : {} });
  try {
    const driver = app.driver;
    const pid = processTree(app.driverPid).find(
      (p) => p !== app.driverPid && processName(p).startsWith('tavrik-automat'),
    );
    if (!pid) throw new Error('the app process was not found under WebKitWebDriver');
    await waitForConnected(driver);
    await sleep(SETTLE_MS);
    const idle = treePss(pid);
    await openSection(driver, 'Button');
    await driver.wait(
      async () =>
        driver.executeScript(
          'const v = window.__tavrikMouseView; return !!v && v.state().attached && v.state().frames > 3;',
        ),
      20000,
      'the 3D view to run',
    );
    await sleep(SETTLE_MS);
    const shown = treePss(pid);
    const webgl2 = await driver.executeScript(
      'return !document.querySelector(".mouse-3d-error") && !!document.createElement("canvas").getContext("webgl2");',
    );
    return { idle, shown, webgl2 };
  } finally {
    await app.stop();
    await sleep(500);
  }
}

const o = options(process.argv.slice(2));
const refs = [];
const apps = [];
for (let i = 0; i < o.pairs; i++) {
  refs.push(await measureTraced(o.reference, 'first-paint'));
  apps.push(await measureTraced(o.tavrik, 'connected-paint'));
}
const ratios = apps.map((a, i) => a.totalKb / refs[i].totalKb);
const refKb = median(refs.map((r) => r.totalKb));
const appKb = median(apps.map((a) => a.totalKb));
console.log(`2a. memory, idle after connecting: ${verdict(median(ratios), TARGET)}`);
console.log(`  tavrik ${mb(appKb)} (${describeParts(apps[apps.length - 1].parts)})`);
console.log(`  reference ${mb(refKb)} (${describeParts(refs[refs.length - 1].parts)})`);
console.log(`  median of ${o.pairs} pairs, each read ${SETTLE_MS / 1000} s after the paint`);

if (o.automation) {
  const shown = await measureAutomation(o.automation, '');
  console.log(`2b. memory, 3D view shown: ${verdict(shown.shown.totalKb / refKb, TARGET)}`);
  console.log(
    `  tavrik-automation ${mb(shown.shown.totalKb)} with the 3D view, ${mb(shown.idle.totalKb)} ` +
      `connected and idle; WebGL2 ${shown.webgl2 ? 'drawing' : 'NOT AVAILABLE'}`,
  );
  console.log(`  (${describeParts(shown.shown.parts)})`);
  if (o.study) {
    console.log('  engine settings (automation build; ratios to the reference above):');
    for (const engine of STUDY) {
      const r = await measureAutomation(o.automation, engine);
      console.log(
        `    ${engine.padEnd(30)} idle ${mb(r.idle.totalKb)} (${(r.idle.totalKb / refKb).toFixed(3)}), ` +
          `3D ${mb(r.shown.totalKb)} (${(r.shown.totalKb / refKb).toFixed(3)}), ` +
          `WebGL2 ${r.webgl2 ? 'yes' : 'no'}`,
      );
    }
  }
}
// The harness's WebDriver client keeps sockets open; nothing else is left to wait for.
process.exit(0);
