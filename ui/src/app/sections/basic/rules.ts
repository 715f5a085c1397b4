// SPDX-License-Identifier: GPL-3.0-or-later
// The Basic section's rules: the polling choices, reading a typed DPI value, and the stage
// edits (new-stage value, delete-and-activate), each from the stored table to the one to
// send.
import type { BasicSettings, DpiPair } from '../../../bridge/records';
import { parseUnsignedDecimal } from '../../widgets/inputs';

export const POLLING_CHOICES: readonly { label: string; pollingRateMs: number }[] = [
  { label: '63 Hz', pollingRateMs: 16 },
  { label: '125 Hz', pollingRateMs: 8 },
  { label: '250 Hz', pollingRateMs: 4 },
  { label: '500 Hz', pollingRateMs: 2 },
  { label: '1000 Hz', pollingRateMs: 1 },
];

// What the DPI commands accept (src/backend/device_parts/dpi.h; tests/page/rules_agreement.mjs
// compares them).
export const MAX_STAGES = 5;
export const DPI_MIN = 100;
export const DPI_MAX = 25600;
export const DPI_STEP = 100;
const FIRST_STAGE_DPI = 1200;
const NEW_STAGE_STEP = 400;
const U16_MAX = 0xffff;

// What a stage edit sends: the whole list and the active stage (counted from 1).
export interface StageTable {
  dpiStages: DpiPair[];
  activeStage: number;
}

// A typed DPI value: an unsigned 16-bit decimal with an optional leading "+"; null for
// anything else. Not clamped to the DPI range: the mouse's answer decides.
export function parseDpi(text: string): number | null {
  const value = parseUnsignedDecimal(text);
  return value === null || value > U16_MAX ? null : value;
}

// A typed DPI value, or `previous` when the text is unreadable.
export function readDpi(text: string, previous: number): number {
  return parseDpi(text) ?? previous;
}

// The DPI of a newly added stage: the larger value of the last stage plus 400, at most
// 25600; 1200 when there is no stage.
export function newStageValue(stages: readonly DpiPair[]): number {
  const last = stages.at(-1);
  if (!last) return FIRST_STAGE_DPI;
  return Math.min(Math.max(last[0], last[1]) + NEW_STAGE_STEP, DPI_MAX);
}

const copy = (stages: readonly DpiPair[]): DpiPair[] => stages.map(([x, y]) => [x, y]);

// The edits, each from the stored table to the one to send. `stage` counts from 1.

// The DPI field: both values of the stage; the active stage stays. Unreadable text leaves
// the stage as it is, a fine-tuned Y included.
export function editDpi(basic: BasicSettings, stage: number, text: string): StageTable {
  const dpiStages = copy(basic.dpiStages);
  const value = parseDpi(text);
  if (value !== null && dpiStages[stage - 1]) dpiStages[stage - 1] = [value, value];
  return { dpiStages, activeStage: basic.activeDpiStage };
}

// The X (axis 0) or Y (axis 1) field: that value only.
export function editAxis(
  basic: BasicSettings,
  stage: number,
  axis: 0 | 1,
  text: string,
): StageTable {
  const dpiStages = copy(basic.dpiStages);
  const pair = dpiStages[stage - 1];
  if (pair) pair[axis] = readDpi(text, pair[axis]);
  return { dpiStages, activeStage: basic.activeDpiStage };
}

export function activateStage(basic: BasicSettings, stage: number): StageTable {
  return { dpiStages: copy(basic.dpiStages), activeStage: stage };
}

// Appends a stage and makes it active; null when the table is full.
export function addStage(basic: BasicSettings): StageTable | null {
  if (basic.dpiStages.length >= MAX_STAGES) return null;
  const value = newStageValue(basic.dpiStages);
  const dpiStages: DpiPair[] = [...copy(basic.dpiStages), [value, value]];
  return { dpiStages, activeStage: dpiStages.length };
}

// Removes stage `stage`; the active stage follows its stage when an earlier one goes, and
// stays in the list when the active one goes.
export function deleteStage(basic: BasicSettings, stage: number): StageTable {
  const dpiStages = copy(basic.dpiStages);
  dpiStages.splice(stage - 1, 1);
  const active = basic.activeDpiStage;
  let next: number;
  if (active > stage) next = active - 1;
  else if (active < stage) next = active;
  else next = Math.min(active, dpiStages.length);
  return { dpiStages, activeStage: Math.max(next, 1) };
}
