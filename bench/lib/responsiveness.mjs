// From a click on a control to the page showing the device's answer, less the time the
// command itself took on the worker: the page's and the bridge's own share of a round
// trip. Runs inside tools/with-simulated-mice, on the automation build (TAVRIK_APP), which
// reports each command's worker time.
import {
  clickAndWaitForToast,
  dismissToasts,
  figureLine,
  launchApp,
  median,
  openSection,
  probeLines,
  waitForConnected,
  waitForIdle,
} from './common.mjs';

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
      const worker = probeLines(app.output(), 'command')
        .filter((c) => c.at >= mark.clicked && c.at <= mark.shown)
        .reduce((sum, c) => sum + c.took, 0);
      if (worker === 0) throw new Error(`no command time reported for ${control.name}`);
      const total = mark.shown - mark.clicked;
      samples.get(control.name).push(total - worker);
      totals.push(total);
      workers.push(worker);
    }
  }
  const all = [...samples.values()].flat();
  const figure = figureLine('page responsiveness', median(all), 'ms', TARGET_MS, 'lower');
  failed = !figure.pass;
  console.log(figure.line);
  for (const [name, values] of samples) {
    console.log(
      `  ${name}: median ${median(values).toFixed(1)} ms (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)})`,
    );
  }
  console.log(
    `  click to paint median ${median(totals).toFixed(1)} ms, of which the worker ${median(workers).toFixed(1)} ms; ${all.length} clicks`,
  );
} finally {
  await app.stop();
}
process.exitCode = failed ? 1 : 0;
