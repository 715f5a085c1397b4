// SPDX-License-Identifier: GPL-3.0-or-later
// From a click on a control to the page showing the device's answer, less the time the
// command itself took on the worker: the page's and the bridge's own share of a round
// trip. Runs inside tools/with-simulated-mice, on the automation build (TAVRIK_APP), which
// reports each command's worker time.
import {
  clickAndWaitForToast,
  dismissToasts,
  launchApp,
  openSection,
  probeLines,
  waitForConnected,
  waitForIdle,
} from './common.mjs';
import { median, printVerdict } from './figures.mjs';

const TARGET_MS = 16;
const ROUNDS = 6;

// Controls of the Basic section whose answer is a fresh device state, each clicked in turn.
const CONTROLS = [
  { name: 'polling 1000 Hz', selector: '.polling-options button', label: '1000 Hz' },
  { name: 'polling 500 Hz', selector: '.polling-options button', label: '500 Hz' },
  { name: 'freespin toggle', selector: 'input[aria-label="Freespin"]', label: null },
  { name: 'acceleration toggle', selector: '.check-row input', label: null },
];

const app = await launchApp({ env: { TAVRIK_TEST_COMMAND_TIMES: '1' } });
let failed = false;
try {
  const driver = app.driver;
  await waitForConnected(driver);
  await openSection(driver, 'Basic');
  const samples = new Map(CONTROLS.map((c) => [c.name, []]));
  const totals = [];
  const workers = [];
  // Where the time goes: click to the command's start on the worker, its end to the answer
  // in the page, and that to the frame that shows it.
  const stages = { toWorker: [], back: [], paint: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const control of CONTROLS) {
      await dismissToasts(driver);
      await waitForIdle(driver);
      const mark = await clickAndWaitForToast(
        driver,
        control.selector,
        control.label,
        'Setting applied.',
      );
      // The commands that ended between the click and the paint ran for it.
      const commands = probeLines(app.output(), 'command').filter(
        (c) => c.at >= mark.clicked && c.at <= mark.shown,
      );
      if (commands.length === 0) throw new Error(`no command time reported for ${control.name}`);
      const worker = commands.reduce((sum, c) => sum + c.took, 0);
      const first = commands[0];
      const last = commands[commands.length - 1];
      stages.toWorker.push(first.at - first.took - mark.clicked);
      stages.back.push(mark.answered - last.at);
      stages.paint.push(mark.shown - mark.answered);
      const total = mark.shown - mark.clicked;
      samples.get(control.name).push(total - worker);
      totals.push(total);
      workers.push(worker);
    }
  }
  const all = [...samples.values()].flat();
  failed = !printVerdict('4. page responsiveness', median(all), TARGET_MS, { unit: 'ms' });
  for (const [name, values] of samples) {
    console.log(
      `  ${name}: median ${median(values).toFixed(1)} ms (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)})`,
    );
  }
  console.log(
    `  click to paint median ${median(totals).toFixed(1)} ms, of which the worker ${median(workers).toFixed(1)} ms; ${all.length} clicks`,
  );
  console.log(
    `  medians: click to worker ${median(stages.toWorker).toFixed(1)} ms, worker to answer in the page ` +
      `${median(stages.back).toFixed(1)} ms, answer to painted frame ${median(stages.paint).toFixed(1)} ms`,
  );
} finally {
  await app.stop();
}
process.exitCode = failed ? 1 : 0;
