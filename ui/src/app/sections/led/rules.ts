// SPDX-License-Identifier: GPL-3.0-or-later
// The LED section's rules: the effect key of a region and the effect choices, region
// labels and swatch colours, reading typed colours and levels, and the values each control
// sends.
import type { LedEffectArgs } from '../../../bridge/commands';
import type { LedRegionState, LedState, Rgb } from '../../../bridge/records';
import { parseUnsignedDecimal } from '../../widgets/inputs';

export interface EffectChoice {
  key: string;
  label: string;
  effect: string;
  mode: number;
}

export const EFFECT_CHOICES: readonly EffectChoice[] = [
  { key: 'off', label: 'Off', effect: 'off', mode: 0 },
  { key: 'static', label: 'Static', effect: 'static', mode: 0 },
  { key: 'spectrum', label: 'Spectrum', effect: 'spectrum', mode: 1 },
  { key: 'wave_fixed', label: 'Wave fixed', effect: 'wave', mode: 0 },
  { key: 'wave_clockwise', label: 'Wave clockwise', effect: 'wave', mode: 1 },
  { key: 'wave_counter', label: 'Wave counter', effect: 'wave', mode: 2 },
];

export const CUSTOM_LABEL = 'Custom';
export const DEFAULT_COLOR: Rgb = [105, 230, 162];
export const DEFAULT_SPEED = 180;
const BYTE_MAX = 255;
const WAVE_KEYS = ['wave_fixed', 'wave_clockwise', 'wave_counter'];

// One key per region from its effect and mode, matching the effect choices' keys.
export function effectKey(effect: string, mode: number): string {
  switch (effect) {
    case 'off':
    case 'disabled':
      return 'off';
    case 'wave':
      return mode === 0 ? 'wave_fixed' : mode === 1 ? 'wave_clockwise' : 'wave_counter';
    default:
      return effect;
  }
}

const regionKey = (region: LedRegionState) => effectKey(region.effect, region.mode);

// Effects that run at a speed.
export function isMoving(key: string): boolean {
  return key === 'spectrum' || WAVE_KEYS.includes(key);
}

const REGION_LABELS: Record<string, string> = { wheel: 'Wheel', logo: 'Logo', strip: 'Underglow' };

export function regionLabel(name: string): string {
  return REGION_LABELS[name] ?? name.replaceAll('_', ' ');
}

// "#rrggbb" in lower case.
export function colorHex([r, g, b]: Rgb): string {
  return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
}

// A colour input's value: "#" and six hexadecimal digits, either case; null otherwise.
export function parseColor(text: string): Rgb | null {
  if (!/^#[0-9a-fA-F]{6}$/.test(text)) return null;
  const at = (i: number) => parseInt(text.slice(i, i + 2), 16);
  return [at(1), at(3), at(5)];
}

export function currentColor(region: LedRegionState): Rgb {
  return region.colors[0] ?? DEFAULT_COLOR;
}

export function currentSpeed(region: LedRegionState): number {
  return region.speed === 0 ? DEFAULT_SPEED : region.speed;
}

// The background of a region's tab swatch.
export function swatchColor(region: LedRegionState): string {
  switch (regionKey(region)) {
    case 'static':
      return region.colors[0] ? colorHex(region.colors[0]) : colorHex(DEFAULT_COLOR);
    case 'off':
      return 'var(--color-border-subtle)';
    case 'spectrum':
      return 'linear-gradient(90deg, #ff4d6d, #ffd166, #69e6a2, #4cc9f0, #b983ff)';
    case 'wave_fixed':
    case 'wave_clockwise':
    case 'wave_counter':
      return 'linear-gradient(90deg, #69e6a2, #4cc9f0)';
    default:
      return 'var(--color-metric)';
  }
}

// A typed speed or brightness: an unsigned decimal with an optional leading "+"; unreadable
// text keeps `current`, larger values become 255.
export function readLevel(text: string, current: number): number {
  const value = parseUnsignedDecimal(text);
  return value === null ? current : Math.min(value, BYTE_MAX);
}

export type EffectValues = Omit<LedEffectArgs, 'profile' | 'region'>;

// What an effect button sends for `region`; `color` is the region's current colour.
export function effectValues(
  choice: EffectChoice,
  region: LedRegionState,
  color: Rgb,
): EffectValues {
  const moving = isMoving(choice.key);
  return {
    effect: choice.effect,
    mode: choice.mode,
    speed: moving ? currentSpeed(region) : 0,
    colors: choice.key === 'static' ? [color] : [],
  };
}

export function colorValues(color: Rgb): EffectValues {
  return { effect: 'static', mode: 0, speed: 0, colors: [color] };
}

// A new speed keeps the region's effect, mode and colours.
export function speedValues(region: LedRegionState, speed: number): EffectValues {
  return { effect: region.effect, mode: region.mode, speed, colors: region.colors };
}

// The region the tabs show: the chosen one when present, else the first.
export function shownRegion(led: LedState | null, chosen: string): LedRegionState | null {
  if (!led) return null;
  return led.regions.find((r) => r.region === chosen) ?? led.regions[0] ?? null;
}
