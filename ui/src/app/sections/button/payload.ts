// SPDX-License-Identifier: GPL-3.0-or-later
// The rules the action editors follow when they change a mapping's payload: reading number
// fields, key names and payload bytes, turbo, the modifier and system-function sets, and the
// keys a switch action needs. Pure functions; every change gives a new payload object.
import type { JsonValue } from '../../../bridge/records';
import { readKeyName } from '../../formats/key_names';
import { parseUnsignedDecimal } from '../../widgets/inputs';
import {
  DPI_STAGE,
  MODIFIERS,
  SWITCH_PROFILES,
  SYSTEM_FUNCTIONS,
  type NumberRange,
} from './actions';

export type Payload = { [key: string]: JsonValue };

// The payload as an object to edit (the device always sends one; anything else edits as {}).
export function payloadObject(payload: JsonValue): Payload {
  return typeof payload === 'object' && payload !== null && !Array.isArray(payload) ? payload : {};
}

// A payload number (a number that is not one reads as `fallback`).
export function numberAt(payload: Payload, key: string, fallback: number): number {
  const value = payload[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export function stringAt(payload: Payload, key: string, fallback: string): string {
  const value = payload[key];
  return typeof value === 'string' ? value : fallback;
}

export function stringsAt(payload: Payload, key: string): string[] {
  const value = payload[key];
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

export function withField(payload: Payload, key: string, value: JsonValue): Payload {
  return { ...payload, [key]: value };
}

// A number field's text: an unsigned decimal with an optional leading "+" within the
// field's range; null (keep the previous value) for anything else. A value out of range is
// not brought into it: macro 70000 is not macro 65535.
export function readNumberField(text: string, range: NumberRange): number | null {
  const value = parseUnsignedDecimal(text.trim());
  return value !== null && value >= range.min && value <= range.max ? value : null;
}

// Turbo is a number while it is on and null while it is off.
export function turboMs(payload: Payload): number | null {
  const value = payload['turbo'];
  return typeof value === 'number' ? value : null;
}

export function withTurbo(payload: Payload, ms: number | null): Payload {
  return withField(payload, 'turbo', ms);
}

// The payload with `key` set to the code `text` names, or null when it names none.
export function withKeyName(payload: Payload, text: string): Payload | null {
  const code = readKeyName(text);
  return code === null ? null : withField(payload, 'key', code);
}

// `names` with `name` added or removed, in the order of `order`, each once.
function setMember(order: readonly string[], names: string[], name: string, on: boolean): string[] {
  const chosen = new Set(names);
  if (on) chosen.add(name);
  else chosen.delete(name);
  return order.filter((n) => chosen.has(n));
}

export function withModifier(payload: Payload, name: string, on: boolean): Payload {
  return withField(
    payload,
    'modifier',
    setMember(MODIFIERS, stringsAt(payload, 'modifier'), name, on),
  );
}

export function withSystemFunction(payload: Payload, name: string, on: boolean): Payload {
  const order = SYSTEM_FUNCTIONS.map((f) => f.value);
  return withField(payload, 'fn', setMember(order, stringsAt(payload, 'fn'), name, on));
}

// What the DPI switch editor shows for the keys an action may lack (the device sends only
// the ones its action uses).
export function dpiStage(payload: Payload): number {
  return numberAt(payload, 'stage', DPI_STAGE.min);
}

export function aimDpi(payload: Payload): [number, number] {
  const dpi = payload['dpi'];
  const at = (i: number) =>
    Array.isArray(dpi) && typeof dpi[i] === 'number' ? (dpi[i] as number) : 800;
  return [at(0), at(1)];
}

export function withAimDpi(payload: Payload, axis: 0 | 1, value: number): Payload {
  const dpi = aimDpi(payload);
  dpi[axis] = value;
  return withField(payload, 'dpi', dpi);
}

export function switchProfile(payload: Payload): string {
  return stringAt(payload, 'profile', SWITCH_PROFILES[0]!.value);
}

// A switch action with the keys it needs filled in from what the editor shows, so that a
// mapping read as "next" and changed to "fixed" or "aim" can be written as it appears.
export function withSwitchAction(category: string, payload: Payload, fn: string): Payload {
  const next = withField(payload, 'fn', fn);
  if (category === 'dpi_switch') {
    if (fn === 'fixed') return withField(next, 'stage', dpiStage(payload));
    if (fn === 'aim') return withField(next, 'dpi', aimDpi(payload));
  }
  if (category === 'profile_switch' && fn === 'fixed') {
    return withField(next, 'profile', switchProfile(payload));
  }
  return next;
}

// The bytes of a custom payload as two lower-case hexadecimal digits each, blank-separated.
export function formatPayloadBytes(bytes: JsonValue | undefined): string {
  if (!Array.isArray(bytes)) return '';
  return bytes
    .filter((b): b is number => typeof b === 'number')
    .map((b) => b.toString(16).padStart(2, '0'))
    .join(' ');
}

export const MAX_PAYLOAD_BYTES = 5;

// Hexadecimal bytes separated by blanks, "," or ":", each with an optional "0x": the byte
// list, or null when a piece is not a byte or there are more than five.
export function readPayloadBytes(text: string): number[] | null {
  const pieces = text.split(/[\s,:]+/).filter((p) => p !== '');
  if (pieces.length > MAX_PAYLOAD_BYTES) return null;
  const bytes: number[] = [];
  for (const piece of pieces) {
    const digits = /^(?:0x)?([0-9a-fA-F]{1,2})$/.exec(piece);
    if (!digits) return null;
    bytes.push(Number.parseInt(digits[1]!, 16));
  }
  return bytes;
}
