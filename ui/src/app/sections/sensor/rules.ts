// SPDX-License-Identifier: GPL-3.0-or-later
// The Sensor section's rules: the lift mode buttons, byte list text, slider levels, and the
// sensor parameters derived from the calibration values.

export const LIFT_MODES: readonly { group: string; label: string; liftMode: string }[] = [
  { group: 'Smart', label: '1', liftMode: 'sym_1' },
  { group: 'Smart', label: '2', liftMode: 'sym_2' },
  { group: 'Smart', label: '3', liftMode: 'sym_3' },
  { group: 'Smart Asym', label: '1-2', liftMode: 'asym_12' },
  { group: 'Smart Asym', label: '1-3', liftMode: 'asym_13' },
  { group: 'Smart Asym', label: '2-3', liftMode: 'asym_23' },
  { group: 'Calib', label: 'Razer', liftMode: 'config1' },
  { group: 'Calib', label: 'Self', liftMode: 'calib1' },
  { group: 'Calib Asym', label: 'Razer', liftMode: 'config2' },
  { group: 'Calib Asym', label: 'Self', liftMode: 'calib2' },
];

// The calibration values the "Razer" button puts in place of the retrieved ones.
export const STANDARD_CALIB: readonly number[] = [0x30, 0x0d, 0x00, 0x02];

export const LEVEL_MIN = 1;
export const LEVEL_MAX = 10;
export const DEFAULT_LEVEL = 4;

// A byte list as the text fields show it: "[48,13,0,2]".
export function formatByteList(bytes: readonly number[]): string {
  return `[${bytes.join(',')}]`;
}

const BYTE_LIST =
  /^[ \t\r\n]*\[[ \t\r\n]*(?:(?:0|[1-9][0-9]*)[ \t\r\n]*(?:,[ \t\r\n]*(?:0|[1-9][0-9]*)[ \t\r\n]*)*)?\][ \t\r\n]*$/;

// A JSON array of integers 0-255 (white space around the tokens allowed); null for any
// other text.
export function parseByteList(text: string): number[] | null {
  if (!BYTE_LIST.test(text)) return null;
  const bytes = JSON.parse(text) as number[];
  return bytes.every((b) => b <= 0xff) ? bytes : null;
}

// A slider's text as a level 1-10: an unsigned 8-bit decimal with an optional leading "+";
// unreadable text or a value above 255 gives 4, then 0 becomes 1 and more than 10 is 10.
export function readLevel(text: string): number {
  const match = /^\+?([0-9]+)$/.exec(text);
  const value = match ? Number(match[1]) : NaN;
  if (!(value <= 0xff)) return DEFAULT_LEVEL;
  return Math.min(Math.max(value, LEVEL_MIN), LEVEL_MAX);
}

// Per-level tables, index 0 for level 1. HIGH_SECOND is used from level 5 on.
const HIGH_SECOND = [0, 0, 0, 0, 0x30, 0x30, 0x38, 0x38, 0x38, 0x38];
const SIXTH = [5, 5, 5, 5, 5, 5, 0, 0, 0, 0];
const SIXTH_ASYM = [5, 15, 15, 15, 15, 15, 0, 0, 0, 0];
const SEVENTH = [15, 15, 15, 15, 15, 15, 14, 14, 14, 14];
const LAST = [15, 13, 10, 10, 10, 8, 8, 8, 8, 8];

const at = (table: readonly number[], level: number) => table[level - 1] as number;
const validLevel = (level: number) =>
  Number.isInteger(level) && level >= LEVEL_MIN && level <= LEVEL_MAX;

// Rounds to the nearest integer, halves away from zero.
function roundHalfAway(value: number): number {
  return Math.sign(value) * Math.round(Math.abs(value));
}

export interface DerivedParams {
  paramA: number[];
  paramB: number[];
}

// The two configuration blocks for a lift level (and, asymmetric, a land level) from the
// first four calibration values; null when they cannot be derived.
export function deriveParams(
  calib: readonly number[],
  lift: number,
  land: number,
  asymmetric: boolean,
): DerivedParams | null {
  if (calib.length < 4 || !validLevel(lift) || (asymmetric && !validLevel(land))) return null;
  const [c0, c1, c2, c3] = calib as [number, number, number, number];
  // Single precision, as the device's own tools compute it.
  const step = Math.fround((c0 - 8) / 10);
  const first = (n: number) => {
    const value = roundHalfAway(Math.fround(c0 - Math.fround(step * (n - 1))));
    return Math.min(Math.max(value, 0), 0xff);
  };
  const sum = (n: number) => (Math.min(c3 * (n - 1), 0xff) + c1) & 0xff;
  const second = (n: number) => (n >= 5 ? at(HIGH_SECOND, n) : c2);
  const paramA = [
    first(lift),
    second(lift),
    sum(lift),
    asymmetric ? 136 : 8,
    Math.max(sum(lift), 10),
    at(asymmetric ? SIXTH_ASYM : SIXTH, lift),
    at(SEVENTH, lift),
    at(LAST, lift),
  ];
  const paramB = asymmetric
    ? [first(land), second(land), sum(land), Math.max(sum(land), 10), at(LAST, land)]
    : [];
  return { paramA, paramB };
}
