import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { signal } from '@preact/signals';

import type { LedRegionState, LedState, Rgb } from '../../../../src/bridge/records';
import {
  colorHex,
  EFFECT_CHOICES,
  effectKey,
  effectValues,
  LedModel,
  parseColor,
  readLevel,
  regionLabel,
  shownRegion,
  speedValues,
  swatchColor,
} from '../../../../src/app/sections/led/model';
import { Scope } from '../../../../src/app/sections/section';
import { MockBridge } from '../../../../src/bridge/mock';
import { deviceState, ManualClock, pageWith } from '../../../fixtures';

function region(overrides: Partial<LedRegionState> = {}): LedRegionState {
  return {
    region: 'wheel',
    effect: 'static',
    mode: 0,
    speed: 0,
    colors: [[0, 255, 0]],
    brightness: 255,
    ...overrides,
  };
}

const choice = (key: string) => {
  const found = EFFECT_CHOICES.find((c) => c.key === key);
  assert.ok(found, key);
  return found;
};

describe('LED rules', () => {
  it('derives the effect key, the highlighted choice and the swatch of a region', () => {
    const spectrum = 'linear-gradient(90deg, #ff4d6d, #ffd166, #69e6a2, #4cc9f0, #b983ff)';
    const wave = 'linear-gradient(90deg, #69e6a2, #4cc9f0)';
    // [effect, mode, colours, key, swatch]
    const cases: [string, number, Rgb[], string, string][] = [
      ['off', 0, [], 'off', 'var(--color-border-subtle)'],
      ['disabled', 3, [], 'off', 'var(--color-border-subtle)'],
      ['static', 0, [[255, 0, 16]], 'static', '#ff0010'],
      ['static', 0, [], 'static', '#69e6a2'],
      ['spectrum', 1, [], 'spectrum', spectrum],
      ['wave', 0, [], 'wave_fixed', wave],
      ['wave', 1, [], 'wave_clockwise', wave],
      ['wave', 2, [], 'wave_counter', wave],
      ['wave', 7, [], 'wave_counter', wave],
      ['custom', 0, [], 'custom', 'var(--color-metric)'],
      ['breathing', 0, [], 'breathing', 'var(--color-metric)'],
    ];
    for (const [effect, mode, colors, key, swatch] of cases) {
      const label = `${effect} ${mode}`;
      assert.equal(effectKey(effect, mode), key, label);
      assert.equal(swatchColor(region({ effect, mode, colors })), swatch, label);
    }
    assert.deepEqual(
      EFFECT_CHOICES.map((c) => c.label),
      ['Off', 'Static', 'Spectrum', 'Wave fixed', 'Wave clockwise', 'Wave counter'],
    );
    assert.equal(EFFECT_CHOICES.find((c) => c.key === effectKey('wave', 2))?.label, 'Wave counter');
  });

  it('labels regions', () => {
    const cases: [string, string][] = [
      ['wheel', 'Wheel'],
      ['logo', 'Logo'],
      ['strip', 'Underglow'],
      ['side_left_strip', 'side left strip'],
      ['Logo', 'Logo'],
    ];
    for (const [name, label] of cases) assert.equal(regionLabel(name), label);
  });

  it('reads colours and levels', () => {
    const colors: [string, Rgb | null][] = [
      ['#69e6a2', [105, 230, 162]],
      ['#FF00aB', [255, 0, 171]],
      ['#12ab', null],
      ['69e6a2', null],
      ['#69e6a2 ', null],
      ['#69e6g2', null],
      ['', null],
    ];
    for (const [text, rgb] of colors) assert.deepEqual(parseColor(text), rgb, text);
    assert.equal(colorHex([1, 171, 255]), '#01abff');

    const levels: [string, number][] = [
      ['120', 120],
      ['+7', 7],
      ['300', 255],
      ['255', 255],
      ['0', 0],
      ['fast', 90],
      ['', 90],
      ['-5', 90],
      ['2.5', 90],
    ];
    for (const [text, level] of levels) assert.equal(readLevel(text, 90), level, text);
  });

  it('builds the values each effect button and the speed control send', () => {
    const stopped = region({ effect: 'static', speed: 0, colors: [[1, 2, 3]] });
    const color: Rgb = [9, 8, 7];
    const cases: [string, LedRegionState, object][] = [
      ['off', stopped, { effect: 'off', mode: 0, speed: 0, colors: [] }],
      ['static', stopped, { effect: 'static', mode: 0, speed: 0, colors: [[9, 8, 7]] }],
      ['spectrum', stopped, { effect: 'spectrum', mode: 1, speed: 180, colors: [] }],
      ['wave_fixed', region({ speed: 40 }), { effect: 'wave', mode: 0, speed: 40, colors: [] }],
      ['wave_clockwise', stopped, { effect: 'wave', mode: 1, speed: 180, colors: [] }],
      ['wave_counter', stopped, { effect: 'wave', mode: 2, speed: 180, colors: [] }],
    ];
    for (const [key, from, sent] of cases) {
      assert.deepEqual(effectValues(choice(key), from, color), sent, key);
    }
    assert.deepEqual(speedValues(region({ effect: 'wave', mode: 2, colors: [[1, 1, 1]] }), 255), {
      effect: 'wave',
      mode: 2,
      speed: 255,
      colors: [[1, 1, 1]],
    });
  });

  it('shows the chosen region while it exists, else the first', () => {
    const led: LedState = {
      profile: 'direct',
      regions: [region({ region: 'wheel' }), region({ region: 'strip' })],
    };
    assert.equal(shownRegion(led, 'strip')?.region, 'strip');
    assert.equal(shownRegion(led, 'logo')?.region, 'wheel');
    assert.equal(shownRegion({ profile: 'direct', regions: [] }, 'wheel'), null);
    assert.equal(shownRegion(null, 'wheel'), null);
  });
});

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
