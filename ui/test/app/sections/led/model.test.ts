// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { signal } from '@preact/signals';

import { LedModel } from '../../../../src/app/sections/led/model';
import { Scope } from '../../../../src/app/sections/section';
import { MockBridge } from '../../../../src/bridge/mock';
import type { LedRegionState, LedState, Rgb } from '../../../../src/bridge/records';
import { deviceState, ManualClock, pageWith } from '../../../fixtures';
import { choice, region } from './fixtures';

// The mouse's lighting as a mock bridge keeps it; writes wait until the test releases them.
function setup(
  regions: LedRegionState[] = [
    region({ region: 'wheel', effect: 'static', colors: [[0, 255, 0]] }),
    region({ region: 'logo', effect: 'spectrum', mode: 1, colors: [], brightness: 200 }),
    region({ region: 'strip', effect: 'wave', mode: 1, speed: 0, colors: [], brightness: 128 }),
  ],
) {
  let led: LedState = { profile: 'red', regions };
  const held: (() => void)[] = [];
  const later = (apply: () => void) =>
    new Promise((resolve) =>
      held.push(() => {
        apply();
        resolve(led);
      }),
    );
  const change = (name: unknown, fn: (r: LedRegionState) => LedRegionState) => {
    led = { ...led, regions: led.regions.map((r) => (r.region === name ? fn(r) : r)) };
  };
  const bridge = new MockBridge()
    .on('get_led_state', () => led)
    .on('set_led_effect', (a) =>
      later(() =>
        change(a.region, (r) => ({
          ...r,
          effect: a.effect as string,
          mode: a.mode as number,
          speed: a.speed as number,
          colors: a.colors as Rgb[],
        })),
      ),
    )
    .on('set_led_brightness', (a) =>
      later(() => change(a.region, (r) => ({ ...r, brightness: a.brightness as number }))),
    )
    .on('apply_led_to_all_regions', (a) =>
      later(() => {
        const state = a.regionState as LedRegionState;
        led = { ...led, regions: led.regions.map((r) => ({ ...state, region: r.region })) };
      }),
    );
  const page = pageWith(bridge, new ManualClock());
  const model = new LedModel({
    page,
    device: deviceState('red'),
    selectedProfile: signal('red'),
    scope: new Scope(new ManualClock().schedule),
    longLived: (key) => key.create(),
  });
  const release = async () => {
    held.shift()?.();
    await new Promise((resolve) => setImmediate(resolve));
  };
  const sent = (name: string) => bridge.calls.filter((c) => c.name === name).map((c) => c.args);
  return { bridge, page, model, release, sent };
}

describe('LED model', () => {
  it('loads the selected profile when opened, and keeps the chosen region across loads', async () => {
    const { page, model, sent } = setup();
    const statuses: string[] = [];
    page.status.subscribe((s) => s && statuses.push(s));
    await model.open();
    assert.deepEqual(sent('get_led_state'), [{ profile: 'red' }]);
    assert.deepEqual(statuses, ['Loading LED settings...', 'LED settings loaded.']);
    assert.equal(model.region.value?.region, 'wheel');
    model.select('strip');
    await model.load();
    assert.equal(model.region.value?.region, 'strip');
  });

  it('sends an effect with the current speed and colour, and speeds as read', async () => {
    const { model, release, sent } = setup();
    await model.open();
    model.select('strip');
    const spectrum = model.chooseEffect(choice('spectrum'));
    await release();
    await spectrum;
    model.setSpeed('300');
    await release();
    model.setSpeed('fast');
    await release();
    model.select('wheel');
    const off = model.chooseEffect(choice('static'));
    await release();
    await off;
    assert.deepEqual(sent('set_led_effect'), [
      { profile: 'red', region: 'strip', effect: 'spectrum', mode: 1, speed: 180, colors: [] },
      { profile: 'red', region: 'strip', effect: 'spectrum', mode: 1, speed: 255, colors: [] },
      { profile: 'red', region: 'strip', effect: 'spectrum', mode: 1, speed: 255, colors: [] },
      {
        profile: 'red',
        region: 'wheel',
        effect: 'static',
        mode: 0,
        speed: 0,
        colors: [[0, 255, 0]],
      },
    ]);
  });

  it('sends a dragged slider one write at a time, the newest value last', async () => {
    const { model, release, sent } = setup();
    await model.open();
    for (const value of ['10', '20', '30', '40']) model.setBrightness(value);
    assert.equal(model.pending('brightness', 'wheel'), 40);
    await release();
    await release();
    assert.deepEqual(
      sent('set_led_brightness').map((a) => a.brightness),
      [10, 40],
    );
    assert.equal(model.pending('brightness', 'wheel'), undefined);
    assert.equal(model.region.value?.brightness, 40);
  });

  it('sends a full colour as static, and nothing for any other text', async () => {
    const { model, release, sent } = setup();
    await model.open();
    model.pickColor('#12ab');
    model.pickColor('red');
    assert.deepEqual(sent('set_led_effect'), []);
    model.pickColor('#FF0080');
    assert.deepEqual(model.color(model.region.value!), [255, 0, 128]);
    await release();
    assert.deepEqual(sent('set_led_effect'), [
      {
        profile: 'red',
        region: 'wheel',
        effect: 'static',
        mode: 0,
        speed: 0,
        colors: [[255, 0, 128]],
      },
    ]);
    assert.deepEqual(model.region.value?.colors, [[255, 0, 128]]);
  });

  it('applies the shown region to all, or says there is none', async () => {
    const { page, model, release, sent } = setup();
    await model.open();
    model.select('logo');
    const applied = model.applyToAll();
    await release();
    await applied;
    assert.deepEqual(sent('apply_led_to_all_regions'), [
      {
        profile: 'red',
        regionState: {
          region: 'logo',
          effect: 'spectrum',
          mode: 1,
          speed: 0,
          colors: [],
          brightness: 200,
        },
      },
    ]);
    assert.ok(model.led.value?.regions.every((r) => r.effect === 'spectrum'));
    assert.equal(page.status.value, 'LED settings applied to all regions.');

    const empty = setup([]);
    await empty.model.open();
    await empty.model.applyToAll();
    assert.equal(empty.page.status.value, 'No LED regions are available.');
    assert.deepEqual(empty.bridge.names(), ['get_led_state']);
  });
});
