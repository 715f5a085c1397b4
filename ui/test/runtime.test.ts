import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { MockBridge } from '../src/bridge/mock';
import { decodeDeviceState } from '../src/app/helpers/data';
import { FALLBACK_ERROR, PageModel, errorText, raisesToast } from '../src/app/helpers/runtime';
import { deviceState, ManualClock } from './fixtures';

describe('toast filter', () => {
  const cases: [string, boolean][] = [
    ['Writing setting to device...', false],
    ['LED settings loaded.', false],
    ['Profile settings loaded.', false],
    ['Loading red profile...', false],
    ['Reloading macros...', false],
    ['  WRITING now', false],
    ['Macros reloaded.', false],
    ['Profile settings LOADED.  ', false],
    ['', false],
    ['   \n', false],
    ['Setting applied.', true],
    ['Scanning /sys/class/hidraw for Basilisk V3 devices...', true],
    ['Connected to Razer Basilisk V3.', true],
    ['No device is connected', true],
    ['Loaded.', true], // only " loaded." with a word before it is routine
    ['Loadingbay failed', true],
    ['Downloaded.', true],
  ];
  for (const [text, shown] of cases) {
    it(`${JSON.stringify(text)} ${shown ? 'raises' : 'raises no'} toast`, () => {
      assert.equal(raisesToast(text), shown);
    });
  }
});

describe('error text', () => {
  const cases: [string, unknown, string][] = [
    ['a string', 'No device is connected', 'No device is connected'],
    ['an empty string', '', ''],
    ['an Error', new Error('boom'), 'boom'],
    ['an object with a string message', { message: 'bad' }, 'bad'],
    ['an object with a numeric message', { message: 3 }, FALLBACK_ERROR],
    ['null', null, FALLBACK_ERROR],
    ['undefined', undefined, FALLBACK_ERROR],
    ['a number', 42, FALLBACK_ERROR],
    ['an array', ['x'], FALLBACK_ERROR],
  ];
  for (const [name, reason, text] of cases) {
    it(`of ${name}`, () => assert.equal(errorText(reason), text));
  }
});

describe('toasts', () => {
  it('expire after 3 s when created busy, 4.5 s otherwise, and close at once when dismissed', () => {
    const clock = new ManualClock();
    const page = new PageModel({ invoke: new MockBridge().invoke, schedule: clock.schedule });
    page.busy.value = true;
    page.setStatus('Scanning...');
    page.busy.value = false;
    page.setStatus('Setting applied.');
    page.setStatus('Writing setting to device...');
    page.setStatus('Setting applied.'); // a repeat is a new toast
    assert.deepEqual(
      page.toasts.value.map((t) => [Number(t.id), t.text, t.busy]),
      [
        [1, 'Scanning...', true],
        [2, 'Setting applied.', false],
        [3, 'Setting applied.', false],
      ],
    );
    page.dismiss(3n);
    assert.deepEqual(
      page.toasts.value.map((t) => Number(t.id)),
      [1, 2],
    );
    clock.advance(2999);
    assert.equal(page.toasts.value.length, 2);
    clock.advance(1);
    assert.deepEqual(
      page.toasts.value.map((t) => Number(t.id)),
      [2],
    );
    clock.advance(1499);
    assert.equal(page.toasts.value.length, 1);
    clock.advance(1);
    assert.equal(page.toasts.value.length, 0);
  });

  it('keep the untrimmed text', () => {
    const page = new PageModel({ invoke: new MockBridge().invoke, schedule: () => {} });
    page.setStatus('  spaced  ');
    assert.equal(page.toasts.value[0]?.text, '  spaced  ');
  });
});

describe('command calls', () => {
  it('send an empty object for a command without arguments and pass a rejection through', async () => {
    const bridge = new MockBridge().on('get_info_state', () => {
      throw 'No device is connected';
    });
    const page = new PageModel({ invoke: bridge.invoke, schedule: () => {} });
    const result = await page.call('get_info_state', undefined, (v) => v);
    assert.deepEqual(bridge.calls, [{ name: 'get_info_state', args: {} }]);
    assert.deepEqual(result, { ok: false, error: 'No device is connected' });
  });

  it('turn a decoding failure into an error with the decoder message', async () => {
    const broken = { ...deviceState(), basic: { ...deviceState().basic, pollingRateMs: 300 } };
    const bridge = new MockBridge().on('refresh_device_state', () => broken);
    const page = new PageModel({ invoke: bridge.invoke, schedule: () => {} });
    const result = await page.call('refresh_device_state', { profile: 'red' }, decodeDeviceState);
    assert.deepEqual(result, {
      ok: false,
      error: "Expected an integer 0-255 at 'basic.pollingRateMs'",
    });
  });
});

describe('write helper', () => {
  it('replaces the device state and reports success, clearing busy', async () => {
    const next = deviceState('red');
    const bridge = new MockBridge().on('set_polling_rate', () => next);
    const page = new PageModel({ invoke: bridge.invoke, schedule: () => {} });
    const statuses: string[] = [];
    page.status.subscribe((s) => statuses.push(s));
    const pending = page.writeSetting('set_polling_rate', { profile: 'red', pollingRateMs: 1 });
    assert.equal(page.busy.value, true);
    assert.equal(await pending, true);
    assert.deepEqual(page.deviceState.value, next);
    assert.equal(page.busy.value, false);
    assert.deepEqual(statuses, ['', 'Writing setting to device...', 'Setting applied.']);
    assert.deepEqual(
      page.toasts.value.map((t) => [t.text, t.busy]),
      [['Setting applied.', true]],
    );
  });

  it('keeps the device state on failure and shows the error', async () => {
    const before = deviceState();
    const bridge = new MockBridge().on('set_polling_rate', () => {
      throw 'Device responded with status 0x03';
    });
    const page = new PageModel({ invoke: bridge.invoke, schedule: () => {} });
    page.replaceDeviceState(before);
    assert.equal(
      await page.writeSetting('set_polling_rate', { profile: 'direct', pollingRateMs: 1 }),
      false,
    );
    assert.equal(page.deviceState.value, before);
    assert.equal(page.status.value, 'Device responded with status 0x03');
    assert.equal(page.busy.value, false);
  });
});
