// SPDX-License-Identifier: GPL-3.0-or-later
// The macro text formats: one macro as a YAML list of [category, payload] pairs, and all
// macros as a YAML mapping from the decimal macro ID to such a list; and the reading of a
// typed macro ID. A keyboard step's key is written as its code with the key's name in a
// comment (`key: 224 # Left Control`), and read as a code or a key name (`key: left_control`).
import { Document, isMap, isNode, isPair, isScalar, visit } from 'yaml';

import type { JsonValue, MacroOperationState } from '../../bridge/records';
import { keyTitle, readKeyName } from './key_names';
import { readYaml, readYamlDocument, TO_JS_OPTIONS, writeYaml, yamlErrorText } from './yaml_text';

const MAX_ID = 0xffff;

// A typed target ID: "0x" (lower-case x) and hexadecimal digits with an optional "+", or
// decimal digits with an optional leading "+"; at most 65535. null for anything else.
export function parseTargetId(text: string): number | null {
  let digits: string;
  let radix: number;
  if (text.startsWith('0x')) {
    digits = text.slice(2);
    radix = 16;
    if (!/^\+?[0-9a-fA-F]+$/.test(digits)) return null;
  } else {
    digits = text;
    radix = 10;
    if (!/^\+?[0-9]+$/.test(digits)) return null;
  }
  const value = parseInt(digits.replace('+', ''), radix);
  return value <= MAX_ID ? value : null;
}

// A key of the all-macros mapping that names a macro: decimal digits with an optional
// leading "+", at most 65535.
export function macroIdFromKey(key: string): number | null {
  if (!/^\+?[0-9]+$/.test(key)) return null;
  const value = parseInt(key.replace('+', ''), 10);
  return value <= MAX_ID ? value : null;
}

// The operations of one macro as Macro YAML.
export function macroToYaml(operations: MacroOperationState[]): string {
  return withKeyNames(operations.map((op) => [op.category, op.payload]));
}

// `value` (one macro's pairs, or a mapping of them) as YAML, with each keyboard step's key
// named in a comment.
export function withKeyNames(value: unknown): string {
  const doc = new Document(value);
  visit(doc, {
    Seq(_, seq) {
      const [category, payload] = seq.items;
      if (seq.items.length !== 2 || !isScalar(category) || category.value !== 'keyboard') return;
      if (!isMap(payload)) return;
      for (const item of payload.items) {
        if (!isPair(item) || !isScalar(item.key) || item.key.value !== 'key') continue;
        if (!isScalar(item.value) || typeof item.value.value !== 'number') continue;
        const name = keyTitle(item.value.value);
        if (name) item.value.comment = ` ${name}`;
      }
    },
  });
  return doc.toString();
}

// A keyboard step's payload with a key name read as its code; throws for a name of no key.
function keyboardPayload(payload: JsonValue): JsonValue {
  if (!isPlainObject(payload) || typeof payload['key'] !== 'string') return payload;
  const code = readKeyName(payload['key']);
  if (code === null) throw new Error(`Unknown key name in a keyboard operation: ${payload['key']}`);
  return { ...payload, key: code };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function operation(category: string, payload: JsonValue): MacroOperationState {
  return { category, payload: category === 'keyboard' ? keyboardPayload(payload) : payload };
}

// The operations a parsed Macro YAML value describes; throws the rule it breaks.
export function operationsFromValue(value: unknown): MacroOperationState[] {
  if (!Array.isArray(value)) throw new Error('Macro YAML must be a list of operations');
  return value.map((item: unknown): MacroOperationState => {
    if (isPlainObject(item)) {
      if (!Object.prototype.hasOwnProperty.call(item, 'category')) {
        throw new Error('Macro operation object is missing category');
      }
      const category = item['category'];
      if (typeof category !== 'string')
        throw new Error('Macro operation category must be a string');
      return operation(category, (item['payload'] ?? null) as JsonValue);
    }
    if (Array.isArray(item)) {
      if (item.length !== 2) throw new Error('Macro operation pair must contain exactly two items');
      const [category, payload] = item as unknown[];
      if (typeof category !== 'string')
        throw new Error('Macro operation category must be a string');
      return operation(category, (payload ?? null) as JsonValue);
    }
    throw new Error('Macro operation must be a [category, payload] pair or object');
  });
}

// The operations of a Macro YAML text; throws the reader's error or the rule the text
// breaks, as its message.
export function parseMacroYaml(text: string): MacroOperationState[] {
  let value: unknown;
  try {
    value = readYaml(text);
  } catch (reason) {
    throw new Error(yamlErrorText(reason));
  }
  return operationsFromValue(value);
}

// All macros as one YAML mapping, keyed by the decimal ID, in ascending order of the key
// text ("10" before "2").
export function allMacrosToYaml(macros: { macroId: number; operations: MacroOperationState[] }[]) {
  const entries = macros
    .map((m) => [String(m.macroId), m.operations.map((op) => [op.category, op.payload])] as const)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return withKeyNames(new Map(entries));
}

export interface MacroEntry {
  // The key as written in the text.
  key: string;
  value: unknown;
}

// The entries of an all-macros YAML text, in ascending order of the key text; throws the
// reader's error, or when the text is not a mapping.
export function parseAllMacrosYaml(text: string): MacroEntry[] {
  let entries: MacroEntry[];
  try {
    const doc = readYamlDocument(text);
    const root = doc.contents;
    if (!isMap(root))
      throw new Error('All macros YAML must be a mapping from macro IDs to operations');
    entries = root.items.map((pair) => {
      const key = pair.key;
      // The key as the user wrote it: a plain 0x10 or 2.0 must not turn into "16" or "2".
      let keyText = '';
      if (isScalar(key)) {
        keyText = typeof key.value === 'string' ? key.value : (key.source ?? String(key.value));
      }
      const node = pair.value;
      return { key: keyText, value: isNode(node) ? node.toJS(doc, TO_JS_OPTIONS) : null };
    });
  } catch (reason) {
    throw new Error(yamlErrorText(reason));
  }
  return entries.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}

// One entry of an all-macros text as the ID and operations to write: null when its key
// names no macro (the entry is skipped). The value goes through Macro YAML text and is read
// with the same rules as a typed macro; throws the full error text.
export function importedMacro(
  entry: MacroEntry,
): { macroId: number; operations: MacroOperationState[] } | null {
  const macroId = macroIdFromKey(entry.key);
  if (macroId === null) return null;
  let text: string;
  try {
    text = writeYaml(entry.value);
  } catch (reason) {
    throw new Error(`Could not serialize imported macro YAML: ${yamlErrorText(reason)}`);
  }
  try {
    return { macroId, operations: parseMacroYaml(text) };
  } catch (reason) {
    throw new Error(`Could not parse imported macro ${entry.key}: ${yamlErrorText(reason)}`);
  }
}
