// SPDX-License-Identifier: GPL-3.0-or-later
// The longest time the GTK main loop spends away from its poll while the mouse erases its
// macro flash for the whole 10 s, and while a profile import runs. Runs inside
// tools/with-simulated-mice, on the automation build (TAVRIK_APP) with its main-loop probe.
import {
  clickAndWaitForToast,
  dismissToasts,
  injectFault,
  launchApp,
  openSection,
  probeLines,
  waitForConnected,
} from './common.mjs';
import { printVerdict } from './figures.mjs';

const TARGET_MS = 20;
const IMPORTS = 3;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The longest dispatch of the probe windows that ended while [from, to] ran (a window
// reports at its end, up to 100 ms after the last stretch it holds), in wall time, and the
// most processor time one dispatch used: on a loaded machine the first can be much longer.
function longestBetween(app, from, to) {
  const windows = probeLines(app.output(), 'main-loop').filter(
    (w) => w.at >= from && w.at <= to + 150,
  );
  if (windows.length === 0) throw new Error('the app printed no main-loop probe lines');
  const worst = windows.reduce((a, b) => (b.longest > a.longest ? b : a));
  return {
    longest: worst.longest,
    waits: worst.waits,
    cpu: Math.max(...windows.map((w) => w.cpu)),
    windows: windows.length,
  };
}

const app = await launchApp({ env: { TAVRIK_TEST_MAIN_LOOP_PROBE: '1' } });
let failed = false;
try {
  const driver = app.driver;
  await waitForConnected(driver);

  // Idle, for scale: nothing runs but the page.
  await sleep(1500);
  const idleTo = Date.now();
  const idle = longestBetween(app, idleTo - 1000, idleTo);

  // Imports of the selected profile's own configuration, exported first (an import
  // rebuilds the section, which starts with an empty text again).
  await openSection(driver, 'Profiles');
  const imports = [];
  for (let i = 0; i < IMPORTS; i++) {
    await dismissToasts(driver);
    await clickAndWaitForToast(driver, 'button', 'Export Configs', 'Profile YAML exported.');
    await dismissToasts(driver);
    const run = await clickAndWaitForToast(
      driver,
      'button',
      'Import Configs',
      'Profile YAML imported.',
    );
    imports.push({ ms: run.shown - run.clicked, ...longestBetween(app, run.clicked, run.shown) });
  }
  const imported = Math.max(...imports.map((i) => i.longest));

  // The erase: the simulated mouse finishes at its 20th poll, 19 sleeps of 500 ms.
  injectFault({ device: 0, erasePolls: 20 });
  await openSection(driver, 'Macros');
  await dismissToasts(driver);
  const erase = await clickAndWaitForToast(
    driver,
    'button',
    'Reset Flash',
    'Macro flash reset completed.',
    20000,
  );
  const erased = longestBetween(app, erase.clicked, erase.shown);

  const worst = Math.max(erased.longest, imported);
  failed = !printVerdict('3. main-loop stall', worst, TARGET_MS, { unit: 'ms' });
  console.log(
    `  macro flash erase: ${((erase.shown - erase.clicked) / 1000).toFixed(1)} s, ` +
      `longest dispatch ${erased.longest.toFixed(1)} ms over ${erased.windows} windows of 100 ms ` +
      `(it waited ${erased.waits} times; most processor time in one dispatch ${erased.cpu.toFixed(1)} ms)`,
  );
  for (const [i, run] of imports.entries()) {
    console.log(
      `  profile import ${i + 1}: ${run.ms.toFixed(0)} ms, longest dispatch ${run.longest.toFixed(1)} ms ` +
        `(processor time ${run.cpu.toFixed(1)} ms)`,
    );
  }
  console.log(`  idle page: longest dispatch ${idle.longest.toFixed(1)} ms`);
} finally {
  await app.stop();
}
process.exitCode = failed ? 1 : 0;
