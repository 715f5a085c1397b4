// SPDX-License-Identifier: GPL-3.0-or-later
// The 3D mouse view of the Button section in the real engine (software GL under Xvfb),
// against one simulated mouse. Runs inside `tools/with-simulated-mice`.
//
// The automation build exposes `window.__tavrikMouseView` to tests (the camera state, the
// part under a point, and a point well inside a part); pointer, wheel and key input go
// through WebDriver as a user's would.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { it } from 'node:test';

import {
  appSession,
  By,
  openSection,
  saveScreenshot,
  saveScreenshots,
  text,
  waitForConnected,
} from './harness.mjs';
import { colourVariety, cropImage, decodePng } from './png.mjs';

const DEFAULT_YAW = 0.86;
const TAU = 2 * Math.PI;

const session = appSession();
let driver;

async function viewState() {
  return driver.executeScript('return window.__tavrikMouseView.state();');
}

// A point well inside the named part, in viewport pixels (integers, for WebDriver).
async function pointOn(part) {
  const point = await driver.executeScript(
    `const p = window.__tavrikMouseView.locate(arguments[0]);
     if (!p) return null;
     const r = document.querySelector('.mouse-3d-canvas').getBoundingClientRect();
     return { x: Math.round(r.left + p.x), y: Math.round(r.top + p.y) };`,
    part,
  );
  assert.ok(point, `part ${part} is not in view`);
  return point;
}

// Presses at `at`, moves by each step in turn, and releases.
async function press(at, steps = []) {
  let actions = driver
    .actions({ async: true })
    .move({ origin: 'viewport', x: at.x, y: at.y, duration: 0 })
    .press();
  for (const [dx, dy] of steps) {
    actions = actions.move({ origin: 'pointer', x: dx, y: dy, duration: 0 });
  }
  await actions.release().perform();
}

// Waits until the camera has come to rest and gives its state.
async function settled() {
  let previous = null;
  for (let i = 0; i < 100; i++) {
    const state = await viewState();
    if (
      previous &&
      Math.abs(state.yaw - state.yawTarget) < 1e-4 &&
      Math.abs(state.yaw - previous.yaw) < 1e-4 &&
      Math.abs(state.pitch - previous.pitch) < 1e-4 &&
      Math.abs(state.distance - previous.distance) < 1e-4
    ) {
      return state;
    }
    previous = state;
    await driver.sleep(60);
  }
  throw new Error('the camera did not come to rest');
}

async function caption() {
  return driver.executeScript(
    'const c = document.querySelector(".mouse-3d-caption"); return [c.querySelector("span").textContent, c.querySelector("strong").textContent];',
  );
}

// The caption, and the list's selected row when the section shows the list.
async function waitForSelection(label) {
  await driver.wait(async () => (await caption())[0] === label, 5000, `caption "${label}"`);
  const row = await driver.executeScript(
    'const list = document.querySelector(".mouse-button-list"); if (!list) return null; const row = list.querySelector(".mouse-button-row.active span"); return row ? row.textContent : "";',
  );
  if (row !== null) assert.equal(row, label, 'the selected row of the button list');
}

// The colour variety of the canvas, cut from a screenshot of the window (kept as NAME.png).
// (The engine's element screenshots of a WebGL canvas can come back partly black.)
async function canvasVariety(name) {
  const file = await saveScreenshot(driver, `${name}.png`);
  const rect = await driver.executeScript(
    'const r = document.querySelector(".mouse-3d-canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * devicePixelRatio));',
  );
  return colourVariety(cropImage(decodePng(readFileSync(file)), ...rect));
}

// Frames the view drew against animation frames the page got, over about a second, while
// the arrow key keeps the model turning.
async function frameRates() {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const view = window.__tavrikMouseView;
    const canvas = document.querySelector('.mouse-3d-canvas');
    const turn = () => canvas.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
    turn();
    const turning = setInterval(turn, 100);
    const start = view.state().frames;
    let ticks = 0;
    const began = performance.now();
    const tick = () => {
      ticks += 1;
      if (performance.now() - began < 1000) requestAnimationFrame(tick);
      else {
        clearInterval(turning);
        done({ view: view.state().frames - start, page: ticks });
      }
    };
    requestAnimationFrame(tick);`);
}

// Frames the view draws over `ms` milliseconds, left alone.
async function framesOver(ms) {
  const before = (await viewState()).frames;
  await driver.sleep(ms);
  return (await viewState()).frames - before;
}

// Waits until the loop has nothing left to draw at the full rate.
async function restingPlan() {
  let plan = null;
  await driver.wait(
    async () => {
      plan = (await viewState()).plan;
      return plan === 'wait' || plan === 'rest';
    },
    5000,
    'the view to come to rest',
  );
  return plan;
}

async function waitForRunningView() {
  await driver.wait(
    async () =>
      driver.executeScript(
        'const v = window.__tavrikMouseView; return !!v && v.state().attached && v.state().frames > 3;',
      ),
    10000,
    'the 3D view to run',
  );
}

it('draws the model in the Button section', async () => {
  driver = session.driver;
  await waitForConnected(driver);
  await openSection(driver, 'Button');
  await waitForRunningView();
  assert.equal(
    await driver.executeScript(
      'return document.querySelectorAll(".mouse-3d .mouse-3d-canvas").length;',
    ),
    1,
  );
  assert.equal((await caption())[0], 'Left');
  assert.equal(await driver.findElements(By.css('.mouse-3d-error')).then((e) => e.length), 0);
  const variety = await canvasVariety('mouse3d-canvas');
  assert.ok(variety.colours > 60, `only ${variety.colours} colours on the canvas`);
  assert.ok(variety.commonest < 0.3, `one colour covers ${variety.commonest} of the canvas`);
  const state = await viewState();
  assert.deepEqual([state.contextsCreated, state.contextLost, state.loops], [1, false, 1]);
});

it('selects the button clicked on the model, and a press that moves 5 px still clicks', async () => {
  await press(await pointOn('right'));
  await waitForSelection('Right');
  await press(await pointOn('forward'), [[3, 2]]);
  await waitForSelection('Forward');
  // The highlight follows the selection.
  await driver.wait(async () => (await viewState()).selected === 'forward', 2000, 'highlight');
});

it('only turns the model on a press that moves 7 px', async () => {
  const before = await settled();
  await press(await pointOn('left'), [
    [4, 0],
    [3, 0],
  ]);
  const after = await settled();
  assert.equal((await caption())[0], 'Forward');
  assert.ok(
    Math.abs(after.yaw - (before.yaw - 7 * 0.0095)) < 1e-6,
    `${before.yaw} -> ${after.yaw}`,
  );
});

it('zooms with the wheel, never beyond distance 4.5, without scrolling the page', async () => {
  const canvas = await driver.findElement(By.css('.mouse-3d-canvas'));
  const scrolled = () =>
    driver.executeScript(
      'return [window.scrollY, document.querySelector(".workspace").scrollTop, document.scrollingElement.scrollTop];',
    );
  const before = await scrolled();
  const distances = [];
  // This engine's WebDriver takes a wheel action's delta as where the wheel should be since
  // the session began and sends the difference: ask for 200, 400, ... to turn 200 a step.
  for (let i = 1; i <= 10; i++) {
    await driver
      .actions({ async: true })
      .scroll(0, 0, 0, 200 * i, canvas)
      .perform();
    distances.push((await viewState()).distance);
  }
  for (const d of distances) assert.ok(d <= 4.5, `distance ${d}`);
  assert.equal(distances.at(-1), 4.5, `distances ${distances}`);
  assert.deepEqual(await scrolled(), before);
});

it('returns home by the shortest way on "r" after several full turns', async () => {
  const canvas = await driver.findElement(By.css('.mouse-3d-canvas'));
  const rect = await canvas.getRect();
  const y = Math.round(rect.y + rect.height / 2);
  // Drag leftward across the canvas, over and over: each drag turns the model by
  // 0.0095 rad a pixel.
  for (let i = 0; i < 8; i++) {
    await press({ x: Math.round(rect.x + rect.width - 30), y }, [
      [-Math.round(rect.width - 60), 7],
    ]);
  }
  const turned = await settled();
  assert.ok(turned.yaw - DEFAULT_YAW > 2 * TAU, `only turned to ${turned.yaw}`);
  await driver.executeScript(
    'window.__pageKeys = []; document.addEventListener("keydown", (e) => window.__pageKeys.push(e.key));',
  );
  await canvas.sendKeys('r');
  const yaws = [];
  for (let i = 0; i < 40; i++) {
    yaws.push((await viewState()).yaw);
    await driver.sleep(40);
  }
  const home = await settled();
  const turns = Math.round((turned.yaw - DEFAULT_YAW) / TAU);
  assert.ok(turns >= 2);
  assert.ok(
    Math.abs(home.yaw - (DEFAULT_YAW + turns * TAU)) < 1e-3,
    `${turned.yaw} -> ${home.yaw}`,
  );
  for (const yaw of yaws) {
    assert.ok(Math.abs(yaw - turned.yaw) <= Math.PI + 1e-6, `passed through ${yaw}`);
  }
  assert.ok(Math.abs(home.pitch - 0.36) < 1e-3 && Math.abs(home.distance - 2.15) < 1e-3);
  // The keys the view handles do not reach the page.
  assert.deepEqual(await driver.executeScript('return window.__pageKeys;'), []);
});

it('"Reset view" animates back to the default view', async () => {
  const canvas = await driver.findElement(By.css('.mouse-3d-canvas'));
  await canvas.sendKeys('\uE012\uE012\uE013'); // ArrowLeft twice, ArrowUp
  const moved = await settled();
  assert.ok(Math.abs(moved.pitch - 0.52) < 1e-3, `pitch ${moved.pitch}`);
  assert.deepEqual(await driver.executeScript('return window.__pageKeys;'), []);
  await driver.findElement(By.css('.mouse-3d-reset')).click();
  const home = await settled();
  assert.ok(Math.abs(moved.yaw - home.yaw - 0.32) < 1e-3, `${moved.yaw} -> ${home.yaw}`);
  assert.ok(Math.abs(home.pitch - 0.36) < 1e-3);
});

it('keeps working after leaving and re-entering the section 30 times', async () => {
  for (let i = 0; i < 30; i++) {
    await openSection(driver, 'Basic');
    assert.equal(await driver.findElements(By.css('.mouse-3d-canvas')).then((e) => e.length), 0);
    await openSection(driver, 'Button');
  }
  await waitForRunningView();
  const state = await viewState();
  assert.deepEqual(
    [state.attached, state.contextsCreated, state.contextLost, state.loops],
    [true, 1, false, 1],
  );
  // One frame loop: the view draws no more frames than the page gets.
  const rates = await frameRates();
  assert.ok(rates.view <= rates.page + 2 && rates.view > 0, JSON.stringify(rates));
  assert.ok((await canvasVariety('mouse3d-canvas-reentered')).colours > 60);
  // Back to the default view, which the measuring turned.
  await (await driver.findElement(By.css('.mouse-3d-canvas'))).sendKeys('r');
  await settled();
  await press(await pointOn('wheel_up'));
  await waitForSelection('Wheel Up');
});

it('leaves no frame loop running outside the section', async () => {
  await openSection(driver, 'Basic');
  const before = await viewState();
  await driver.sleep(300);
  const after = await viewState();
  assert.deepEqual([after.attached, after.loops, after.frames], [false, 0, before.frames]);
  await openSection(driver, 'Button');
  await waitForRunningView();
});

it('beats the pulse a few times when nothing else moves, then rests; none without the focus', async () => {
  await settled();
  const focus = () => driver.executeScript('window.dispatchEvent(new Event("focus"));');
  const blur = () => driver.executeScript('window.dispatchEvent(new Event("blur"));');
  // The window's focus (an event of the page's own: a driver's click could move the view)
  // starts the selected part's pulse, at about 12 frames a second...
  await focus();
  assert.equal(await restingPlan(), 'wait');
  const beating = await framesOver(1000);
  assert.ok(beating >= 6 && beating <= 14, `${beating} frames in a second, pulsing`);
  // ...for a few beats (about 5.5 s), after which the loop draws nothing at all.
  await driver.wait(
    async () => (await viewState()).plan === 'rest',
    9000,
    'the pulse to come to rest',
  );
  assert.equal(await framesOver(700), 0);

  // Without the focus the pulse stops at once.
  await focus();
  assert.equal(await restingPlan(), 'wait');
  await blur();
  await driver.wait(async () => (await viewState()).plan === 'rest', 2000, 'no pulse on blur');
  assert.equal(await framesOver(500), 0);
  // A change is still drawn without the focus, then the loop rests again.
  // (A key event of the page's own: a driver's key press could give the window the focus.)
  await driver.executeScript(
    'document.querySelector(".mouse-3d-canvas").dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowLeft", bubbles: true }));',
  );
  await settled();
  assert.equal(await restingPlan(), 'rest');
  assert.equal(await framesOver(500), 0);
  await focus();
  assert.equal(await restingPlan(), 'wait');
  assert.ok((await framesOver(1000)) >= 6);
  await (await driver.findElement(By.css('.mouse-3d-canvas'))).sendKeys('r');
  await settled();
});

it('lets its context go once the section has been left a while, and draws again on return', async () => {
  await driver.executeScript('window.__tavrikMouseView.setReleaseDelay(500);');
  await openSection(driver, 'Basic');
  await driver.wait(async () => !(await viewState()).hasContext, 5000, 'the context to be let go');
  const before = await viewState();
  await openSection(driver, 'Button');
  await waitForRunningView();
  const after = await viewState();
  // The same canvas and context, asked back (a new canvas each time would leave the old
  // one's buffers to the engine's next full collection).
  assert.deepEqual(
    [after.hasContext, after.contextLost, after.contextsCreated, after.restores, after.loops],
    [true, false, before.contextsCreated, before.restores + 1, 1],
  );
  assert.equal(
    await driver.executeScript('return document.querySelectorAll(".mouse-3d-canvas").length;'),
    1,
  );
  await settled();
  assert.ok((await canvasVariety('mouse3d-canvas-rebuilt')).colours > 60);
  await press(await pointOn('right'));
  await waitForSelection('Right');
  await driver.executeScript('window.__tavrikMouseView.setReleaseDelay(15000);');
});

it('makes a new canvas when a context let go does not come back', async () => {
  // The context's own extension object, which the view uses to let it go and ask it back,
  // is made to refuse the way back.
  await driver.executeScript(
    'document.querySelector(".mouse-3d-canvas").getContext("webgl2").getExtension("WEBGL_lose_context").restoreContext = () => {};',
  );
  await driver.executeScript('window.__tavrikMouseView.setReleaseDelay(500);');
  await openSection(driver, 'Basic');
  await driver.wait(async () => !(await viewState()).hasContext, 5000, 'the context to be let go');
  const before = await viewState();
  await openSection(driver, 'Button');
  await driver.wait(
    async () => (await viewState()).contextsCreated === before.contextsCreated + 1,
    10000,
    'a new context',
  );
  await waitForRunningView();
  const after = await viewState();
  assert.deepEqual(
    [after.hasContext, after.contextLost, after.restores, after.loops],
    [true, false, before.restores + 1, 1],
  );
  assert.equal(
    await driver.executeScript('return document.querySelectorAll(".mouse-3d-canvas").length;'),
    1,
  );
  await settled();
  assert.ok((await canvasVariety('mouse3d-canvas-replaced')).colours > 60);
  await press(await pointOn('left'));
  await waitForSelection('Left');
  await driver.executeScript('window.__tavrikMouseView.setReleaseDelay(15000);');
});

it('shows the model in light and dark', async () => {
  await settled();
  const files = await saveScreenshots(driver, 'mouse3d', { show: '.mouse-3d' });
  assert.equal(files.length, 4);
  assert.equal(
    await text(driver, '.mouse-3d-hint'),
    'Drag to rotate · scroll to zoom · click a button on the model',
  );
});
