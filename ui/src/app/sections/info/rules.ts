// SPDX-License-Identifier: GPL-3.0-or-later
// The Info section's rules: reading the raw report's command and argument texts, the flash
// figures, the battery class and the debug console's lines.
import type { DebugLogEntry, InfoState } from '../../../bridge/records';

const U32_MAX = 0xffffffff;

// An unsigned hexadecimal number with an optional "+" (digits of either case), at most
// `max`; null otherwise.
function parseHex(text: string, max: number): number | null {
  if (!/^\+?[0-9a-fA-F]+$/.test(text)) return null;
  const value = parseInt(text.replace('+', ''), 16);
  return value <= max ? value : null;
}

// The command code of the "Command" text: every leading "0x" (lower-case x) removed, then a
// hexadecimal number up to 0xFFFF. null when it cannot be read. Blanks are not trimmed.
export function parseRawCommand(text: string): number | null {
  let rest = text;
  while (rest.startsWith('0x')) rest = rest.slice(2);
  return parseHex(rest, 0xffff);
}

// The bytes of the "Argument Bytes" text: pieces split at white space, "," and ":", each
// read as a hexadecimal byte after one optional leading "0x". Pieces that cannot be read
// (empty ones included) are skipped.
export function parseArgumentBytes(text: string): number[] {
  const bytes: number[] = [];
  for (const piece of text.split(/[\s,:]/)) {
    const value = parseHex(piece.startsWith('0x') ? piece.slice(2) : piece, 0xff);
    if (value !== null) bytes.push(value);
  }
  return bytes;
}

// The reply bytes as two lower-case hexadecimal digits each, separated by blanks.
export function formatReply(bytes: number[]): string {
  return bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ');
}

export interface FlashFigure {
  value: number;
  // value × 100 ÷ total, rounded down (the total taken as at least 1).
  percent: number;
  // value ÷ 256, rounded down.
  shown: number;
}

export interface FlashFigures {
  total: number;
  used: FlashFigure;
  available: FlashFigure;
  recycled: FlashFigure;
}

// Used = total − free, available = free − recycled (0 where that would go below zero).
export function flashFigures(info: InfoState): FlashFigures {
  const total = info.flashTotal;
  const figure = (value: number): FlashFigure => ({
    value,
    percent: Math.floor(Math.min(value * 100, U32_MAX) / Math.max(total, 1)),
    shown: Math.floor(value / 256),
  });
  return {
    total,
    used: figure(info.flashFree > total ? 0 : total - info.flashFree),
    available: figure(
      info.flashRecycled > info.flashFree ? 0 : info.flashFree - info.flashRecycled,
    ),
    recycled: figure(info.flashRecycled),
  };
}

export type BatteryClass = 'charging' | 'low' | 'medium' | 'good';

export function batteryClass(percent: number, charging: boolean): BatteryClass {
  if (charging) return 'charging';
  if (percent < 16) return 'low';
  if (percent < 41) return 'medium';
  return 'good';
}

export function batteryStatusText(percent: number, charging: boolean): string {
  return charging ? `${percent}% · Charging` : `${percent}%`;
}

const two = (n: number) => String(n).padStart(2, '0');

// "{hh:mm:ss} [{level}] {message}" in the page's local time; "--:--:--" for a zero
// timestamp.
export function logLine(entry: DebugLogEntry): string {
  let time = '--:--:--';
  if (entry.timestampMs !== 0) {
    const at = new Date(entry.timestampMs);
    time = `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}`;
  }
  return `${time} [${entry.level}] ${entry.message}`;
}
