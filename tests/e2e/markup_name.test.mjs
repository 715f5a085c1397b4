// SPDX-License-Identifier: GPL-3.0-or-later
// A mouse whose sysfs product name holds markup. Runs inside
// `tools/with-simulated-mice --product-name NAME`, with the same NAME in
// TAVRIK_E2E_PRODUCT_NAME.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { appSession, loadReport, text, waitForConnected } from './harness.mjs';

const name = process.env.TAVRIK_E2E_PRODUCT_NAME;
const session = appSession();

it('shows a product name with markup as literal text and runs nothing', async () => {
  assert.ok(name && name.includes('<'), 'TAVRIK_E2E_PRODUCT_NAME holds markup');
  const driver = session.driver;
  await waitForConnected(driver);
  assert.equal(await text(driver, '.topbar .eyebrow'), name);
  const found = await driver.executeScript(
    'return [document.querySelectorAll(".app-shell img").length, window.__tavrikMarkupRan === undefined];',
  );
  assert.deepEqual(found, [1, true], 'only the brand icon is an image; no handler ran');
  assert.deepEqual(await loadReport(driver), { violations: [], failedLoads: [] });
});
