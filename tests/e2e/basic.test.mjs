// SPDX-License-Identifier: GPL-3.0-or-later
// The Basic section against one simulated mouse: every control's effect on the mouse.
// Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  appSession,
  By,
  click,
  dismissToasts,
  invoke,
  Key,
  openSection,
  press,
  saveScreenshots,
  sentArgs,
  simState,
  typeInto,
  waitForConnected,
  waitForToast,
  waitForToastsGone,
} from './harness.mjs';

const session = appSession();
let driver;

const SET_STAGES = 0x0406;

// The "direct" profile's stages and active stage as the mouse holds them.
function stored() {
  const profile = simState().profiles[0];
  return { stages: profile.stages.map(([, x, y]) => [x, y]), active: profile.activeDpiStage };
}

// Puts stages on the mouse and has the page read them again (the profile row reloads the
// shown profile).
async function useStages(dpiStages, activeStage) {
  const answer = await invoke(driver, 'set_dpi_stages', {
    profile: 'direct',
    dpiStages,
    activeStage,
  });
  assert.equal(answer.error, undefined);
  await press(driver, '.profile-row .segments button', 'direct');
}

// Each card as [its header text, active, has a delete button].
async function cards() {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('.stage-list .dpi-stage-card'), (c) => [
      c.querySelector('.dpi-stage-card-header').textContent,
      c.classList.contains('active'),
      !!c.querySelector('.stage-delete'),
    ]);`,
  );
}

const stage = (n) => `.stage-list .dpi-stage-card:nth-child(${n})`;

it('adds a stage with the new-stage value and makes it active', async () => {
  driver = session.driver;
  await waitForConnected(driver);
  await openSection(driver, 'Basic');
  await useStages(
    [
      [800, 800],
      [1600, 1600],
    ],
    1,
  );
  await press(driver, '.dpi-add-stage');
  assert.deepEqual(stored(), {
    stages: [
      [800, 800],
      [1600, 1600],
      [2000, 2000],
    ],
    active: 3,
  });
  assert.deepEqual(await cards(), [
    ['Stage 1', false, true],
    ['Stage 2', false, true],
    ['Stage 3Active', true, true],
  ]);

  await useStages([[25400, 25000]], 1);
  await press(driver, '.dpi-add-stage');
  assert.deepEqual(stored(), {
    stages: [
      [25400, 25000],
      [25600, 25600],
    ],
    active: 2,
  });
  assert.equal(
    await driver.findElement(By.css(`${stage(1)} details.stage-advanced`)).getAttribute('open'),
    'true',
    'a stage whose X and Y differ shows its fine tuning',
  );
});

it('deletes a stage and keeps the active stage on a stage', async () => {
  const three = [
    [800, 800],
    [1600, 1600],
    [3200, 3200],
  ];
  // [active, deleted, active afterwards]
  for (const [active, deleted, after] of [
    [3, 2, 2],
    [3, 3, 2],
    [1, 1, 1],
  ]) {
    await useStages(three, active);
    await press(driver, `${stage(deleted)} .stage-delete`);
    assert.deepEqual(
      stored(),
      { stages: three.filter((_, i) => i !== deleted - 1), active: after },
      `active ${active}, delete ${deleted}`,
    );
  }
});

it('shows no delete button on a single stage and no add card beyond five', async () => {
  await useStages([[800, 800]], 1);
  assert.deepEqual(await cards(), [['Stage 1Active', true, false]]);

  await useStages(
    [400, 800, 1600, 3200, 6400].map((v) => [v, v]),
    2,
  );
  const add = await driver.findElement(By.css('.dpi-add-stage'));
  assert.equal(await add.isEnabled(), false);
  assert.equal(await add.findElement(By.css('strong')).getText(), 'Max 5 stages');

  await press(driver, `${stage(4)} .dpi-stage-card-header span`);
  assert.equal(stored().active, 4, 'pressing a card activates its stage');
  assert.equal((await cards())[3][1], true);
});

it('writes a DPI field once per committed edit, and keeps the stages for unreadable text', async () => {
  const two = [
    [800, 800],
    [1600, 1600],
  ];
  await useStages(two, 2);
  await invoke(driver, 'clear_debug_logs');
  await typeInto(driver, `${stage(2)} .field input`, '1800', Key.ENTER);
  assert.deepEqual(stored().stages, [
    [800, 800],
    [1800, 1800],
  ]);
  assert.equal((await sentArgs(driver, SET_STAGES)).length, 1, 'one write for "1800"');
  assert.equal(
    await driver.findElement(By.css(`${stage(2)} .field input`)).getAttribute('value'),
    '1800',
  );

  for (const text of ['abc', '70000']) {
    await useStages(two, 2);
    await invoke(driver, 'clear_debug_logs');
    await typeInto(driver, `${stage(1)} .field input`, text, Key.TAB);
    assert.deepEqual(stored().stages, two, text);
    const [sent] = await sentArgs(driver, SET_STAGES);
    // profile 0, active 2, two stages: 800 and 1600 as they were
    assert.deepEqual(
      sent?.slice(0, 17),
      [0, 2, 2, 0, 3, 32, 3, 32, 0, 0, 1, 6, 64, 6, 64, 0, 0],
      text,
    );
    assert.equal(
      await driver.findElement(By.css(`${stage(1)} .field input`)).getAttribute('value'),
      '800',
      `${text}: the field shows the stored value again`,
    );
  }

  await useStages(two, 1);
  await click(driver, `${stage(1)} summary`);
  await typeInto(driver, `${stage(1)} .inline-pair .field:nth-child(2) input`, '+950', Key.ENTER);
  assert.deepEqual(stored(), {
    stages: [
      [800, 950],
      [1600, 1600],
    ],
    active: 1,
  });
});

it('writes the wheel mode, acceleration, Smart Reel and polling rate', async () => {
  const wheel = '.scroll-toggle-row input[type="checkbox"]';
  await press(driver, wheel);
  assert.equal(simState().profiles[0].scrollMode, 1);
  assert.equal(await driver.findElement(By.css(wheel)).isSelected(), true);
  await press(driver, wheel);
  assert.equal(simState().profiles[0].scrollMode, 0, 'unchecked: tactile');
  assert.equal(await driver.findElement(By.css(wheel)).isSelected(), false);
  await waitForToast(driver, 'Setting applied.');

  for (const [label, key] of [
    ['Acceleration', 'scrollAcceleration'],
    ['Smart Reel', 'scrollSmartReel'],
  ]) {
    const before = simState().profiles[0][key];
    await press(driver, '.check-row', label);
    assert.equal(simState().profiles[0][key], !before, label);
  }

  for (const [label, ms] of [
    ['63 Hz', 16],
    ['125 Hz', 8],
    ['250 Hz', 4],
    ['500 Hz', 2],
    ['1000 Hz', 1],
  ]) {
    await press(driver, '.polling-options button', label);
    assert.equal(simState().profiles[0].pollingRateMs, ms, label);
    const active = await driver.executeScript(
      'return Array.from(document.querySelectorAll(".polling-options button.active"), (b) => b.textContent);',
    );
    assert.deepEqual(active, [label]);
  }
});

it('keeps the focus on a control, the same element, when its setting is applied', async () => {
  const button = await driver.executeScript(
    `const b = [...document.querySelectorAll('.polling-options button')].find((e) => e.textContent === '500 Hz');
     b.dataset.marked = 'yes';
     b.focus();
     return b;`,
  );
  await dismissToasts(driver);
  await button.sendKeys(Key.ENTER);
  await driver.wait(async () => simState().profiles[0].pollingRateMs === 2, 5000, 'polling 500 Hz');
  await waitForToast(driver, 'Setting applied.');
  await driver.wait(
    async () => driver.executeScript('return arguments[0].classList.contains("active");', button),
    5000,
    '500 Hz shown as the rate',
  );
  assert.deepEqual(
    await driver.executeScript(
      'const a = document.activeElement; return [a.textContent, a.dataset.marked ?? null, a.classList.contains("active")];',
    ),
    ['500 Hz', 'yes', true],
  );
});

it('looks finished in light and dark, wide and narrow', async () => {
  await useStages(
    [
      [800, 800],
      [1600, 1200],
      [3200, 3200],
    ],
    2,
  );
  await waitForToastsGone(driver);
  await driver.executeScript('document.activeElement?.blur(); window.scrollTo(0, 0);');
  await saveScreenshots(driver, 'basic');
  await saveScreenshots(driver, 'basic-lower', { show: '.dpi-panel' });
});
