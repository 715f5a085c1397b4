// SPDX-License-Identifier: GPL-3.0-or-later
// What a button's mapping does, in a few words for the button list ("Ctrl+T", "Macro
// 0x0001, 3 times", "Next DPI stage", "Volume up"), drawn from the tables the editors use.
import type { ButtonMappingState } from '../../../bridge/records';
import { consumerUsageName, keyboardUsageName } from '../../formats/hid_usage_names';
import { hexByte, keyTitle } from '../../formats/key_names';
import { MODIFIERS, SYSTEM_FUNCTIONS } from './actions';
import { formatPayloadBytes, numberAt, payloadObject, stringAt, stringsAt } from './payload';

// The modifiers as a shortcut writes them; the left keys are the plain ones.
const MODIFIER_WORDS: Record<string, string> = {
  left_control: 'Ctrl',
  left_shift: 'Shift',
  left_alt: 'Alt',
  left_gui: 'Super',
  right_control: 'Right Ctrl',
  right_shift: 'Right Shift',
  right_alt: 'Right Alt',
  right_gui: 'Right Super',
};

// "wheel_up" -> "Wheel up".
function sentence(name: string): string {
  const words = name.replace(/_/g, ' ');
  return words.charAt(0).toUpperCase() + words.slice(1);
}

// A key as a shortcut names it: its name as macro text gives it, else the usage name's
// first legend ("Keyboard 1 and !" -> "1"), else its code.
export function keyWord(code: number): string {
  const title = keyTitle(code);
  if (title) return title;
  const usage = keyboardUsageName(code);
  if (usage === 'Reserved') return hexByte(code);
  return usage.replace(/^(Keyboard|Keypad) /, '').replace(/ and .*$/, '');
}

const hex4 = (n: number) => `0x${n.toString(16).padStart(4, '0')}`;

function switchWords(fn: string, what: string): string {
  switch (fn) {
    case 'next':
      return `Next ${what}`;
    case 'prev':
      return `Previous ${what}`;
    case 'next_loop':
      return `Next ${what}, looping`;
    case 'prev_loop':
      return `Previous ${what}, looping`;
    default:
      return fn;
  }
}

function turbo(ms: number | null): string {
  return ms === null ? '' : `, turbo ${ms} ms`;
}

// The words for one mapping; empty where the category says it all.
export function mappingSummary(mapping: ButtonMappingState): string {
  const payload = payloadObject(mapping.payload);
  const turboMs = typeof payload['turbo'] === 'number' ? payload['turbo'] : null;
  switch (mapping.category) {
    case 'mouse': {
      const fn = sentence(stringAt(payload, 'fn', ''));
      return `${fn}${payload['double_click'] === true ? ' double click' : ''}${turbo(turboMs)}`;
    }
    case 'keyboard': {
      const held = new Set(stringsAt(payload, 'modifier'));
      const keys = MODIFIERS.filter((m) => held.has(m)).map((m) => MODIFIER_WORDS[m]!);
      keys.push(keyWord(numberAt(payload, 'key', 0)));
      return `${keys.join('+')}${turbo(turboMs)}`;
    }
    case 'macro': {
      const id = hex4(numberAt(payload, 'macro_id', 0));
      const times = numberAt(payload, 'times', 1);
      switch (stringAt(payload, 'mode', '')) {
        case 'macro_fixed':
          return `Macro ${id}, ${times === 1 ? 'once' : `${times} times`}`;
        case 'macro_hold':
          return `Macro ${id} while held`;
        case 'macro_toggle':
          return `Macro ${id}, on and off`;
        case 'macro_sequence':
          return `Macro ${id}, in sequence`;
        default:
          return `Macro ${id}`;
      }
    }
    case 'dpi_switch': {
      const fn = stringAt(payload, 'fn', '');
      if (fn === 'fixed') return `DPI stage ${numberAt(payload, 'stage', 1)}`;
      if (fn === 'aim') {
        const dpi = Array.isArray(payload['dpi']) ? payload['dpi'] : [];
        return `Aim at ${dpi.join('x')} DPI`;
      }
      return switchWords(fn, 'DPI stage');
    }
    case 'profile_switch': {
      const fn = stringAt(payload, 'fn', '');
      if (fn === 'fixed') return `Profile ${stringAt(payload, 'profile', '')}`;
      return switchWords(fn, 'profile');
    }
    case 'system':
      return stringsAt(payload, 'fn')
        .map((fn) => SYSTEM_FUNCTIONS.find((s) => s.value === fn)?.label ?? fn)
        .join(', ');
    case 'consumer': {
      const code = numberAt(payload, 'fn', 0);
      return consumerUsageName(code) ?? `Consumer ${hex4(code)}`;
    }
    case 'custom': {
      const bytes = formatPayloadBytes(payload['fn_value']);
      return `Class ${hexByte(numberAt(payload, 'fn_class', 0))}${bytes ? `: ${bytes}` : ''}`;
    }
    default:
      return '';
  }
}
