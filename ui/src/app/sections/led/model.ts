// SPDX-License-Identifier: GPL-3.0-or-later
// The LED section's state and flows: the selected profile's lighting, the region shown, and
// the loads and writes, a dragged control sending one write at a time.
import { computed, signal } from '@preact/signals';

import type { LedRegionState, LedState, Rgb } from '../../../bridge/records';
import { LatestValue } from '../../widgets/inputs';
import type { SectionContext } from '../section';
import {
  colorValues,
  currentColor,
  currentSpeed,
  effectValues,
  parseColor,
  readLevel,
  shownRegion,
  speedValues,
  type EffectChoice,
  type EffectValues,
} from './rules';

// The controls that may send while they are dragged, and their values.
interface ControlValues {
  color: Rgb;
  speed: number;
  brightness: number;
}
type Control = keyof ControlValues;

export class LedModel {
  readonly led = signal<LedState | null>(null);
  readonly chosenRegion = signal('');
  readonly region = computed(() => shownRegion(this.led.value, this.chosenRegion.value));

  // One write at a time per control and region; a dragged slider sends its newest value.
  private readonly senders = new Map<string, LatestValue<unknown>>();

  constructor(private readonly ctx: SectionContext) {}

  open() {
    return this.load();
  }

  private get profile(): string {
    return this.ctx.selectedProfile.peek();
  }

  private store = (led: LedState): void => {
    this.led.value = led;
  };

  load() {
    return this.ctx.page.run({
      progress: 'Loading LED settings...',
      call: (flow) => flow.call('get_led_state', { profile: this.profile }),
      onOk: this.store,
      success: 'LED settings loaded.',
    });
  }

  // A region's current colour: a picked one until it is written, else its first colour,
  // else the default.
  color(region: LedRegionState): Rgb {
    return this.pending('color', region.region) ?? currentColor(region);
  }

  select(name: string): void {
    this.chosenRegion.value = name;
  }

  private writeEffect(region: string, values: EffectValues) {
    return this.ctx.page.run({
      progress: 'Writing LED effect...',
      call: (flow) => flow.call('set_led_effect', { profile: this.profile, region, ...values }),
      onOk: this.store,
      success: 'LED effect applied.',
    });
  }

  private writeBrightness(region: string, brightness: number) {
    return this.ctx.page.run({
      progress: 'Writing LED brightness...',
      call: (flow) =>
        flow.call('set_led_brightness', { profile: this.profile, region, brightness }),
      onOk: this.store,
      success: 'LED brightness applied.',
    });
  }

  // The region's latest state when a write is sent (an earlier write may have changed it).
  private latest(name: string): LedRegionState | null {
    return this.led.peek()?.regions.find((r) => r.region === name) ?? null;
  }

  // The write of each slider-like control, given its region's name and the new value.
  private readonly sends: { [C in Control]: (region: string, value: ControlValues[C]) => unknown } =
    {
      color: (region, color) => this.writeEffect(region, colorValues(color)),
      // The effect, mode and colours as the region has them when the speed is sent.
      speed: (region, speed) => {
        const latest = this.latest(region);
        return latest && this.writeEffect(region, speedValues(latest, speed));
      },
      brightness: (region, brightness) => this.writeBrightness(region, brightness),
    };

  private sender<C extends Control>(control: C, region: string): LatestValue<ControlValues[C]> {
    const key = `${control}:${region}`;
    let sender = this.senders.get(key) as LatestValue<ControlValues[C]> | undefined;
    if (!sender) {
      const send = this.sends[control];
      sender = new LatestValue<ControlValues[C]>(async (value) => send(region, value));
      this.senders.set(key, sender as LatestValue<unknown>);
    }
    return sender;
  }

  // The control's value not yet written back, if any.
  pending<C extends Control>(control: C, region: string): ControlValues[C] | undefined {
    return this.sender(control, region).pending.value;
  }

  chooseEffect(choice: EffectChoice) {
    const region = this.region.peek();
    if (!region) return Promise.resolve();
    return this.writeEffect(region.region, effectValues(choice, region, this.color(region)));
  }

  // A colour input's value; anything but "#rrggbb" sends nothing.
  pickColor(text: string): void {
    const region = this.region.peek();
    const color = parseColor(text);
    if (!region || !color) return;
    this.sender('color', region.region).push(color);
  }

  setSpeed(text: string): void {
    const region = this.region.peek();
    if (region) this.sender('speed', region.region).push(readLevel(text, currentSpeed(region)));
  }

  setBrightness(text: string): void {
    const region = this.region.peek();
    if (region) this.sender('brightness', region.region).push(readLevel(text, region.brightness));
  }

  applyToAll() {
    const led = this.led.peek();
    const region = this.region.peek();
    if (!led || !region) {
      this.ctx.page.setStatus('No LED regions are available.');
      return Promise.resolve();
    }
    return this.ctx.page.run({
      progress: 'Applying LED settings to all regions...',
      call: (flow) =>
        flow.call('apply_led_to_all_regions', { profile: this.profile, regionState: region }),
      onOk: this.store,
      success: 'LED settings applied to all regions.',
    });
  }
}
