// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { deviceOptionLabel, hex4 } from '../../../src/app/formats/device_ids';
import { summary } from '../../fixtures';

it('device option labels name path, model, ids and the serial when there is one', () => {
  const cases: [Parameters<typeof summary>[0], string][] = [
    [{}, '/dev/hidraw3 - Razer Basilisk V3 Pro (wireless) (1532:00ab)'],
    [
      {
        path: '/dev/hidraw10',
        productId: 0x0099,
        supportedName: 'Razer Basilisk V3',
        serial: 'PM21',
      },
      '/dev/hidraw10 - Razer Basilisk V3 (1532:0099) - PM21',
    ],
    [{ serial: '' }, '/dev/hidraw3 - Razer Basilisk V3 Pro (wireless) (1532:00ab)'],
    [{ productId: 0xabcd }, '/dev/hidraw3 - Razer Basilisk V3 Pro (wireless) (1532:abcd)'],
  ];
  for (const [overrides, label] of cases)
    assert.equal(deviceOptionLabel(summary(overrides)), label);
});

it('hex4 pads to four lower-case digits', () => {
  assert.deepEqual([0, 0x99, 0xaa, 0x1532, 0xffff].map(hex4), [
    '0000',
    '0099',
    '00aa',
    '1532',
    'ffff',
  ]);
});
