// SPDX-License-Identifier: GPL-3.0-or-later
// Frames the Button section's 3D view delivers per second while the model turns, against
// an empty requestAnimationFrame loop in the same engine, same run, same 800 x 600 window
// (software GL under Xvfb). Runs inside tools/with-simulated-mice on the automation build
// (TAVRIK_APP), which exposes the view's frame count to WebDriver.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchApp, openSection, waitForConnected, waitForRunningView } from './common.mjs';
import { median, printVerdict } from './figures.mjs';
import { outputDir, takeScreenshot } from '../../tests/e2e/harness.mjs';

const TARGET = 0.9;
const ROUNDS = 3;
const SECONDS = 2;

// Animation frames an empty loop gets over the measuring time.
async function emptyLoopRate(driver) {
  return driver.executeAsyncScript(
    `const [seconds, done] = [arguments[0], arguments[arguments.length - 1]];
    let ticks = 0;
    let began = null;
    const tick = (now) => {
      if (began === null) began = now;
      else ticks += 1;
      if (now - began < seconds * 1000) requestAnimationFrame(tick);
      else done(ticks / ((now - began) / 1000));
    };
    requestAnimationFrame(tick);`,
    SECONDS,
  );
}

// Frames the view drew per second while the arrow key keeps turning the model.
async function viewRate(driver) {
  return driver.executeAsyncScript(
    `const [seconds, done] = [arguments[0], arguments[arguments.length - 1]];
    const view = window.__tavrikMouseView;
    const canvas = document.querySelector('.mouse-3d-canvas');
    const turn = () => canvas.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
    turn();
    const turning = setInterval(turn, 100);
    setTimeout(() => {
      const start = view.state().frames;
      const began = performance.now();
      setTimeout(() => {
        const frames = view.state().frames - start;
        const elapsed = (performance.now() - began) / 1000;
        clearInterval(turning);
        done(frames / elapsed);
      }, seconds * 1000);
    }, 300);`,
    SECONDS,
  );
}

const app = await launchApp();
let failed = false;
try {
  const driver = app.driver;
  await waitForConnected(driver);
  const size = await driver.executeScript('return [innerWidth, innerHeight];');
  const ratios = [];
  const empties = [];
  const views = [];
  for (let round = 0; round < ROUNDS; round++) {
    await openSection(driver, 'Basic');
    const empty = await emptyLoopRate(driver);
    await openSection(driver, 'Button');
    await waitForRunningView(driver, 15000);
    const view = await viewRate(driver);
    empties.push(empty);
    views.push(view);
    ratios.push(view / empty);
  }
  const shot = join(outputDir(), 'frame-rate-view.png');
  writeFileSync(shot, Buffer.from(await takeScreenshot(driver), 'base64'));

  failed = !printVerdict('5. 3D view frame rate', median(ratios), TARGET, { atMost: false });
  console.log(
    `  view ${median(views).toFixed(1)} fps, empty loop ${median(empties).toFixed(1)} fps ` +
      `(rounds: ${ratios.map((r) => r.toFixed(2)).join(' ')}); page ${size[0]} x ${size[1]}`,
  );
  console.log(`  screenshot: ${shot}`);
} finally {
  await app.stop();
}
process.exitCode = failed ? 1 : 0;
