// SPDX-License-Identifier: GPL-3.0-or-later
// Key names as the user writes them in the key editor and in macro text: a hexadecimal or
// decimal code, or a name such as "enter", "left ctrl" or "F13", read as a Keyboard/Keypad
// usage code; the short name the editor shows for a code, and the name macro text gives it.

// Names and aliases, each entry a code and its names; the first name is the one shown.
// Letters, digits of the keypad and function keys are added below.
const NAMED_KEYS: [number, string[]][] = [
  [40, ['enter', 'return']],
  [41, ['escape', 'esc']],
  [42, ['backspace']],
  [43, ['tab']],
  [44, ['space', 'spacebar']],
  [57, ['caps_lock', 'capslock']],
  [70, ['print_screen', 'printscreen']],
  [71, ['scroll_lock', 'scrolllock']],
  [72, ['pause']],
  [73, ['insert']],
  [74, ['home']],
  [75, ['page_up', 'pageup', 'pgup']],
  [76, ['delete', 'delete_forward']],
  [77, ['end']],
  [78, ['page_down', 'pagedown', 'pgdown']],
  [79, ['right_arrow', 'rightarrow', 'right']],
  [80, ['left_arrow', 'leftarrow', 'left']],
  [81, ['down_arrow', 'downarrow', 'down']],
  [82, ['up_arrow', 'uparrow', 'up']],
  [83, ['num_lock', 'kp_num_lock']],
  [84, ['kp_slash', 'numpad_slash']],
  [85, ['kp_asterisk', 'numpad_asterisk']],
  [86, ['kp_minus', 'numpad_minus']],
  [87, ['kp_plus', 'numpad_plus']],
  [88, ['kp_enter', 'numpad_enter']],
  ...Array.from({ length: 9 }, (_, i): [number, string[]] => [
    89 + i,
    [`kp_${i + 1}`, `numpad_${i + 1}`],
  ]),
  [98, ['kp_0', 'numpad_0']],
  [99, ['kp_period', 'numpad_period']],
  [101, ['application', 'menu']],
  [102, ['power']],
  [224, ['left_control', 'left_ctrl', 'lctrl']],
  [225, ['left_shift', 'lshift']],
  [226, ['left_alt', 'lalt']],
  [227, ['left_gui', 'left_super', 'left_meta', 'lgui']],
  [228, ['right_control', 'right_ctrl', 'rctrl']],
  [229, ['right_shift', 'rshift']],
  [230, ['right_alt', 'ralt']],
  [231, ['right_gui', 'right_super', 'right_meta', 'rgui']],
];

const LETTERS = 'abcdefghijklmnopqrstuvwxyz';

// Function keys: F1-F12 are 58-69, F13-F24 are 104-115.
function functionKeyCode(n: number): number {
  return n <= 12 ? 57 + n : 91 + n;
}

const CODE_BY_NAME = new Map<string, number>();
const SHORT_NAME = new Map<number, string>();
for (const [i, letter] of [...LETTERS].entries()) {
  CODE_BY_NAME.set(letter, 4 + i);
  SHORT_NAME.set(4 + i, letter);
}
for (let n = 1; n <= 24; n++) {
  CODE_BY_NAME.set(`f${n}`, functionKeyCode(n));
  SHORT_NAME.set(functionKeyCode(n), `f${n}`);
}
for (const [code, names] of NAMED_KEYS) {
  for (const name of names) CODE_BY_NAME.set(name, code);
  SHORT_NAME.set(code, names[0]!);
}

// Every name and alias with its code. tavrikctl reads the same ones (codecs/key_names.cpp);
// tests/page/rules_agreement.mjs compares the two.
export function keyNameCodes(): ReadonlyMap<string, number> {
  return CODE_BY_NAME;
}

// Lower-case letters; every other character than a letter or digit becomes "_", runs of "_"
// collapse to one, and "_" at either end is dropped: "LEFT CTRL" becomes "left_ctrl".
export function normaliseKeyName(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_|_$/g, '');
}

// The code a key text names, or null when it names none. Read in this order, after trimming:
// "0x" and hexadecimal digits (an optional "+" after the prefix); decimal digits with an
// optional leading "+"; then a normalised name or alias. Codes above 255 are not keys.
export function readKeyName(text: string): number | null {
  const trimmed = text.trim();
  const hex = /^0x\+?([0-9a-fA-F]+)$/.exec(trimmed);
  if (hex) return byte(Number.parseInt(hex[1]!, 16));
  if (/^\+?[0-9]+$/.test(trimmed)) return byte(Number(trimmed));
  return CODE_BY_NAME.get(normaliseKeyName(trimmed)) ?? null;
}

function byte(value: number): number | null {
  return value <= 255 ? value : null;
}

// "0x" and two lower-case hexadecimal digits.
export function hexByte(code: number): string {
  return `0x${code.toString(16).padStart(2, '0')}`;
}

// The name the editor shows for a code: its first name, else its code in hexadecimal.
export function shortKeyName(code: number): string {
  return SHORT_NAME.get(code) ?? hexByte(code);
}

// A key's name as macro text shows it beside the code, in words that read back as the same
// key ("left_control" as "Left Control", "t" as "T"); null for a code without a name.
export function keyTitle(code: number): string | null {
  const name = SHORT_NAME.get(code);
  if (name === undefined) return null;
  return name
    .split('_')
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ');
}
