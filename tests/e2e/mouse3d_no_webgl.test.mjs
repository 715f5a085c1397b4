// SPDX-License-Identifier: GPL-3.0-or-later
// The Button section when the web view has no WebGL (the automation build's test switch
// turns it off): the 3D view says so, the rest of the section keeps working. Runs inside
// `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { it } from 'node:test';

import {
  appFiles,
  appSession,
  By,
  click,
  openSection,
  saveScreenshots,
  text,
  waitForConnected,
  waitForToastsGone,
} from './harness.mjs';

const session = appSession({ env: { TAVRIK_TEST_DISABLE_WEBGL: '1' } });

it('shows "WebGL2 is not available" and keeps the section working', async () => {
  const driver = session.driver;
  await waitForConnected(driver);
  await openSection(driver, 'Button');
  await driver.wait(
    async () => (await driver.findElements(By.css('.mouse-3d-error'))).length === 1,
    5000,
    'the error line',
  );
  assert.equal(await text(driver, '.mouse-3d-error'), 'WebGL2 is not available');
  assert.equal(await text(driver, '.mouse-3d-caption span'), 'Left');
  assert.equal(await driver.executeScript('return typeof WebGL2RenderingContext;'), 'undefined');

  // The button list and its selection still work, when the section shows the list.
  if ((await driver.findElements(By.css('.mouse-button-list'))).length > 0) {
    await waitForToastsGone(driver);
    await click(driver, '.mouse-button-row > span', 'Forward');
    await driver.wait(
      async () => (await text(driver, '.mouse-3d-caption span')) === 'Forward',
      5000,
      'the caption to follow the list',
    );
  }
  // Reset view does nothing harmful without a model; leaving and coming back shows the
  // same message.
  await click(driver, '.mouse-3d-reset');
  await openSection(driver, 'Basic');
  await openSection(driver, 'Button');
  assert.equal(await text(driver, '.mouse-3d-error'), 'WebGL2 is not available');
  await waitForToastsGone(driver);
  await saveScreenshots(driver, 'mouse3d-no-webgl', { narrow: false });
});

it('leaves the switch out of the production binary', () => {
  const hook = Buffer.from('TAVRIK_TEST_DISABLE_WEBGL');
  const holds = (files) => files.some((file) => readFileSync(file).includes(hook));
  assert.equal(holds(appFiles()), true);
  assert.equal(holds(appFiles('TAVRIK_PRODUCTION_APP')), false);
});
