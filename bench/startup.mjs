// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: time from exec to the first paint of the page, tavrik against the reference
// window, started in turn (reference, tavrik, reference, ...) on the same display, and
// compared pair by pair. Both print their milestones (TAVRIK_TRACE_STARTUP=1); the time of
// a milestone is when its line reaches this process, counted from just before the spawn.
//   node bench/startup.mjs --tavrik BIN --reference BIN [--runs N] [--connected --floor-ms MS]
// Without --connected: the page's first paint with no mouse. With it (run inside
// tools/with-simulated-mice): the page's paint after connecting, against the reference's
// first paint plus the snapshot's protocol floor (MS). Needs DISPLAY.
import { median, printVerdict } from './lib/figures.mjs';
import { sleep, startTraced } from './lib/procs.mjs';

const TARGET = 1.1;

function options(argv) {
  const o = { runs: 9, connected: false, floorMs: 0 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--tavrik') o.tavrik = argv[++i];
    else if (a === '--reference') o.reference = argv[++i];
    else if (a === '--runs') o.runs = Number(argv[++i]);
    else if (a === '--connected') o.connected = true;
    else if (a === '--floor-ms') o.floorMs = Number(argv[++i]);
    else throw new Error(`unknown option ${a}`);
  }
  if (!o.tavrik || !o.reference) throw new Error('--tavrik and --reference are needed');
  if (!process.env.DISPLAY) throw new Error('DISPLAY is not set');
  return o;
}

async function once(command, milestone, runs) {
  const run = startTraced(command);
  try {
    const seen = await run.waitFor(milestone);
    runs.push(run.milestones);
    return seen;
  } finally {
    await run.stop();
    await sleep(300);
  }
}

const o = options(process.argv.slice(2));
const milestone = o.connected ? 'connected-paint' : 'first-paint';
const ref = [];
const app = [];
const ratios = [];
const refRuns = [];
const appRuns = [];
for (let i = -1; i < o.runs; i++) {
  const r = await once(o.reference, 'first-paint', refRuns);
  const t = await once(o.tavrik, milestone, appRuns);
  if (i < 0) {
    // warm-up: caches, fonts
    refRuns.pop();
    appRuns.pop();
    continue;
  }
  ref.push(r);
  app.push(t);
  ratios.push(t.seen / (r.seen + o.floorMs));
}
const seen = (list) => median(list.map((m) => m.seen)).toFixed(0);
const traced = (list) => median(list.map((m) => m.traced)).toFixed(0);
if (o.connected) {
  printVerdict('1b. start-up to a connected, painted shell', median(ratios), TARGET);
  console.log(
    `  tavrik ${seen(app)} ms (own trace ${traced(app)} ms); reference first paint ${seen(ref)} ms ` +
      `+ snapshot floor ${o.floorMs} ms; median of ${o.runs} pairs`,
  );
} else {
  printVerdict('1a. start-up to first paint, no mouse', median(ratios), TARGET);
  console.log(
    `  tavrik ${seen(app)} ms (own trace ${traced(app)} ms), reference ${seen(ref)} ms ` +
      `(own trace ${traced(ref)} ms); median of ${o.runs} pairs`,
  );
}

// Where the time goes: each milestone's median, as each process traced it.
function milestones(runs) {
  const names = [...new Set(runs.flatMap((m) => [...m.keys()]))];
  return names
    .map((name) => `${name} ${median(runs.map((m) => m.get(name)?.traced ?? NaN)).toFixed(0)}`)
    .join(', ');
}
console.log(`  milestones (ms): tavrik ${milestones(appRuns)}`);
console.log(`  reference ${milestones(refRuns)}`);
