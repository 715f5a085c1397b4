// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { PageModel, raisesToast } from '../../src/app/page_model';
import { MockBridge } from '../../src/bridge/mock';
import { deviceState, ManualClock, pageWith } from '../fixtures';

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

describe('toasts', () => {
  it('expire after 3 s when created busy, 4.5 s otherwise, and close at once when dismissed', () => {
    const clock = new ManualClock();
    const page = pageWith(new MockBridge(), clock);
    page.setStatus('Scanning...', true);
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
    const page = pageWith(new MockBridge());
    page.setStatus('  spaced  ');
    assert.equal(page.toasts.value[0]?.text, '  spaced  ');
  });
});

describe('command calls', () => {
  it('send an empty object for a command without arguments and pass a rejection through', async () => {
    const bridge = new MockBridge().on('get_info_state', () => {
      throw 'No device is connected';
    });
    const result = await pageWith(bridge).call('get_info_state');
    assert.deepEqual(bridge.calls, [{ name: 'get_info_state', args: {} }]);
    assert.deepEqual(result, { ok: false, error: 'No device is connected' });
  });

  it('turn a decoding failure into an error with the decoder message', async () => {
    const broken = { ...deviceState(), basic: { ...deviceState().basic, pollingRateMs: 300 } };
    const bridge = new MockBridge().on('refresh_device_state', () => broken);
    const result = await pageWith(bridge).call('refresh_device_state', { profile: 'red' });
    assert.deepEqual(result, {
      ok: false,
      error: "Expected an integer 0-255 at 'basic.pollingRateMs'",
    });
  });

  it('leave an absent optional field out of the arguments', async () => {
    const bridge = new MockBridge().on('set_macro_definition', () => [7]);
    const definition = { macroId: 7, operations: [] };
    await pageWith(bridge).call('set_macro_definition', { macroId: 7, definition });
    assert.deepEqual(bridge.calls[0]?.args, {
      macroId: 7,
      definition: { macroId: 7, operations: [] },
    });
    assert.equal('macroInfoHex' in (bridge.calls[0]?.args.definition as object), false);
  });
});

// Records every status text and the busy flag at the time it was set.
function watch(page: PageModel) {
  const seen: [string, boolean][] = [];
  page.status.subscribe((s) => s && seen.push([s, page.busy.peek()]));
  return seen;
}

describe('flows', () => {
  it('show progress, hand the value to onOk before the success text, and clear busy', async () => {
    const bridge = new MockBridge().on('get_led_state', (args) => ({
      profile: args.profile,
      regions: [],
    }));
    const page = pageWith(bridge);
    const seen = watch(page);
    let stored: unknown = null;
    const pending = page.run({
      progress: 'Loading LED settings...',
      call: (flow) => flow.call('get_led_state', { profile: 'red' }),
      success: (led) => `Loaded ${led.profile}.`,
      onOk: (led) => {
        stored = led;
        seen.push(['onOk', page.busy.peek()]);
      },
    });
    assert.equal(page.busy.value, true);
    const result = await pending;
    assert.deepEqual(result, { ok: true, value: { profile: 'red', regions: [] } });
    assert.deepEqual(stored, { profile: 'red', regions: [] });
    assert.deepEqual(seen, [
      ['Loading LED settings...', true],
      ['onOk', true],
      ['Loaded red.', false],
    ]);
    assert.equal(page.busy.value, false);
  });

  it('stop at the first failing step and show its error', async () => {
    const bridge = new MockBridge()
      .on('set_macro_definition', (args) => {
        if (args.macroId === 2) throw 'Macro flash is full';
        return [args.macroId];
      })
      .on('list_macros', () => [1]);
    const page = pageWith(bridge);
    const seen = watch(page);
    let okCalled = false;
    const result = await page.run({
      progress: 'Importing all macros...',
      success: 'All macros imported.',
      call: async (flow) => {
        for (const macroId of [1, 2, 3]) {
          flow.progress(`Saving macro ${macroId}...`);
          await flow.call('set_macro_definition', {
            macroId,
            definition: { macroId, operations: [] },
          });
        }
        return flow.call('list_macros');
      },
      onOk: () => (okCalled = true),
    });
    assert.deepEqual(result, { ok: false, error: 'Macro flash is full' });
    assert.deepEqual(bridge.names(), ['set_macro_definition', 'set_macro_definition']);
    assert.equal(okCalled, false);
    assert.deepEqual(
      seen.map(([text]) => text),
      ['Importing all macros...', 'Saving macro 1...', 'Saving macro 2...', 'Macro flash is full'],
    );
    assert.equal(page.busy.value, false);
  });

  it('end with the text of fail() or of anything the body throws', async () => {
    const page = pageWith(new MockBridge());
    const cases: [() => Promise<unknown>, string][] = [
      [
        async () => Promise.reject(new Error('Could not serialize macros: cycle')),
        'Could not serialize macros: cycle',
      ],
      [
        async () => {
          throw 'plain text';
        },
        'plain text',
      ],
    ];
    for (const [body, error] of cases) {
      assert.deepEqual(await page.run({ progress: 'Working...', call: body }), {
        ok: false,
        error,
      });
      assert.equal(page.status.value, error);
      assert.equal(page.busy.value, false);
    }
    const failed = await page.run({ call: async (flow) => flow.fail('Select a macro to load.') });
    assert.deepEqual(failed, { ok: false, error: 'Select a macro to load.' });
  });

  it('raise progress toasts busy, and result and error toasts not, whatever else is running', async () => {
    const clock = new ManualClock();
    let release: () => void = () => {};
    const bridge = new MockBridge()
      .on('set_polling_rate', () => deviceState())
      .on('set_scroll_mode', () => {
        throw 'Device responded with status 0x03';
      })
      .on('list_macros', () => new Promise((resolve) => (release = () => resolve([1]))));
    const page = pageWith(bridge, clock);
    const toasts = () => page.toasts.value.map((t) => [t.text, t.busy]);
    // A flow still running keeps the flag up: the results of the others must not look busy.
    const slow = page.run({
      progress: 'Exporting all macros...',
      call: (flow) => flow.call('list_macros'),
      success: 'All macros exported.',
    });
    await page.run({
      progress: 'Scanning for devices...',
      call: async (flow) => {
        flow.progress('Found a device. Connecting...');
        return flow.call('set_polling_rate', { profile: 'direct', pollingRateMs: 1 });
      },
      success: 'Connected to Razer Basilisk V3.',
    });
    await page.writeSetting('set_polling_rate', { profile: 'direct', pollingRateMs: 1 });
    await page.writeSetting('set_scroll_mode', { profile: 'direct', mode: 'tactile' });
    release();
    await slow;
    page.setStatus('Select a macro to load.');
    assert.deepEqual(toasts(), [
      ['Exporting all macros...', true],
      ['Scanning for devices...', true],
      ['Found a device. Connecting...', true],
      ['Connected to Razer Basilisk V3.', false],
      ['Setting applied.', false],
      ['Device responded with status 0x03', false],
      ['All macros exported.', false],
      ['Select a macro to load.', false],
    ]);
    clock.advance(3000);
    assert.deepEqual(
      toasts().map(([text]) => text),
      [
        'Connected to Razer Basilisk V3.',
        'Setting applied.',
        'Device responded with status 0x03',
        'All macros exported.',
        'Select a macro to load.',
      ],
      'results and errors outlast the progress texts',
    );
    clock.advance(1500);
    assert.deepEqual(toasts(), []);
  });

  it('run quietly: no busy flag and no status, the outcome only in the result', async () => {
    const bridge = new MockBridge()
      .on('get_info_state', () => {
        throw 'No device is connected';
      })
      .on('get_debug_logs', () => [{ timestampMs: 0, level: 'tx', message: 'x' }]);
    const page = pageWith(bridge);
    const seen = watch(page);
    page.busy.subscribe((busy) => busy && seen.push(['busy', true]));
    const failed = await page.run({
      quiet: true,
      progress: 'Loading...',
      success: 'Loaded everything.',
      call: async (flow) => {
        flow.progress('Still loading...');
        return flow.call('get_info_state');
      },
    });
    const logs = await page.run({ quiet: true, call: (flow) => flow.call('get_debug_logs') });
    assert.deepEqual(failed, { ok: false, error: 'No device is connected' });
    assert.deepEqual(logs, { ok: true, value: [{ timestampMs: 0, level: 'tx', message: 'x' }] });
    assert.deepEqual(seen, []);
    assert.deepEqual(page.toasts.value, []);
  });
});

describe('write helper', () => {
  it('replaces the device state and reports success, clearing busy', async () => {
    const next = deviceState('red');
    const bridge = new MockBridge().on('set_polling_rate', () => next);
    const page = pageWith(bridge);
    const statuses: string[] = [];
    page.status.subscribe((s) => statuses.push(s));
    const pending = page.writeSetting('set_polling_rate', { profile: 'red', pollingRateMs: 1 });
    assert.equal(page.busy.value, true);
    assert.deepEqual(await pending, { ok: true, value: next });
    assert.deepEqual(page.deviceState.value, next);
    assert.equal(page.stateVersion.value, 1);
    assert.equal(page.busy.value, false);
    assert.deepEqual(statuses, ['', 'Writing setting to device...', 'Setting applied.']);
    assert.deepEqual(
      page.toasts.value.map((t) => [t.text, t.busy]),
      [['Setting applied.', false]],
    );
  });

  it('keeps the device state on failure and shows the error', async () => {
    const before = deviceState();
    const bridge = new MockBridge().on('set_polling_rate', () => {
      throw 'Device responded with status 0x03';
    });
    const page = pageWith(bridge);
    page.replaceDeviceState(before);
    const result = await page.writeSetting('set_polling_rate', {
      profile: 'direct',
      pollingRateMs: 1,
    });
    assert.deepEqual(result, { ok: false, error: 'Device responded with status 0x03' });
    assert.equal(page.deviceState.value, before);
    assert.equal(page.status.value, 'Device responded with status 0x03');
    assert.equal(page.busy.value, false);
  });
});
