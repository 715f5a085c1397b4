// SPDX-License-Identifier: GPL-3.0-or-later
// The Keyboard/Keypad usage page (0x07) of the USB HID Usage Tables: the name of every code
// a one-byte key field can hold (the key editor shows them next to the code), and the usage
// of each physical key as the web engine names it in `KeyboardEvent.code` (the macro
// recorder turns key presses into usages with it). Data only.

// Usages in order from 0x00; codes past the end of this list or marked null are reserved.
const NAMES: (string | null)[] = [
  // 0x00
  null,
  'Keyboard ErrorRollOver',
  'Keyboard POSTFail',
  'Keyboard ErrorUndefined',
  // 0x04-0x1d: letters
  ...'abcdefghijklmnopqrstuvwxyz'.split('').map((c) => `Keyboard ${c} and ${c.toUpperCase()}`),
  // 0x1e-0x27: digits
  'Keyboard 1 and !',
  'Keyboard 2 and @',
  'Keyboard 3 and #',
  'Keyboard 4 and $',
  'Keyboard 5 and %',
  'Keyboard 6 and ^',
  'Keyboard 7 and &',
  'Keyboard 8 and *',
  'Keyboard 9 and (',
  'Keyboard 0 and )',
  // 0x28
  'Keyboard Return (ENTER)',
  'Keyboard ESCAPE',
  'Keyboard DELETE (Backspace)',
  'Keyboard Tab',
  'Keyboard Spacebar',
  'Keyboard - and (underscore)',
  'Keyboard = and +',
  'Keyboard [ and {',
  // 0x30
  'Keyboard ] and }',
  'Keyboard \\ and |',
  'Keyboard Non-US # and ~',
  'Keyboard ; and :',
  'Keyboard \' and "',
  'Keyboard Grave Accent and Tilde',
  'Keyboard , and <',
  'Keyboard . and >',
  // 0x38
  'Keyboard / and ?',
  'Keyboard Caps Lock',
  // 0x3a-0x45: F1-F12
  ...Array.from({ length: 12 }, (_, i) => `Keyboard F${i + 1}`),
  // 0x46
  'Keyboard PrintScreen',
  'Keyboard Scroll Lock',
  // 0x48
  'Keyboard Pause',
  'Keyboard Insert',
  'Keyboard Home',
  'Keyboard PageUp',
  'Keyboard Delete Forward',
  'Keyboard End',
  'Keyboard PageDown',
  'Keyboard RightArrow',
  // 0x50
  'Keyboard LeftArrow',
  'Keyboard DownArrow',
  'Keyboard UpArrow',
  'Keypad Num Lock and Clear',
  'Keypad /',
  'Keypad *',
  'Keypad -',
  'Keypad +',
  // 0x58
  'Keypad ENTER',
  'Keypad 1 and End',
  'Keypad 2 and Down Arrow',
  'Keypad 3 and PageDn',
  'Keypad 4 and Left Arrow',
  'Keypad 5',
  'Keypad 6 and Right Arrow',
  'Keypad 7 and Home',
  // 0x60
  'Keypad 8 and Up Arrow',
  'Keypad 9 and PageUp',
  'Keypad 0 and Insert',
  'Keypad . and Delete',
  'Keyboard Non-US \\ and |',
  'Keyboard Application',
  'Keyboard Power',
  'Keypad =',
  // 0x68-0x73: F13-F24
  ...Array.from({ length: 12 }, (_, i) => `Keyboard F${i + 13}`),
  // 0x74
  'Keyboard Execute',
  'Keyboard Help',
  'Keyboard Menu',
  'Keyboard Select',
  // 0x78
  'Keyboard Stop',
  'Keyboard Again',
  'Keyboard Undo',
  'Keyboard Cut',
  'Keyboard Copy',
  'Keyboard Paste',
  'Keyboard Find',
  'Keyboard Mute',
  // 0x80
  'Keyboard Volume Up',
  'Keyboard Volume Down',
  'Keyboard Locking Caps Lock',
  'Keyboard Locking Num Lock',
  'Keyboard Locking Scroll Lock',
  'Keypad Comma',
  'Keypad Equal Sign',
  // 0x87-0x8f: International1-9
  ...Array.from({ length: 9 }, (_, i) => `Keyboard International${i + 1}`),
  // 0x90-0x98: LANG1-9
  ...Array.from({ length: 9 }, (_, i) => `Keyboard LANG${i + 1}`),
  // 0x99
  'Keyboard Alternate Erase',
  'Keyboard SysReq/Attention',
  'Keyboard Cancel',
  'Keyboard Clear',
  'Keyboard Prior',
  'Keyboard Return',
  'Keyboard Separator',
  // 0xa0
  'Keyboard Out',
  'Keyboard Oper',
  'Keyboard Clear/Again',
  'Keyboard CrSel/Props',
  'Keyboard ExSel',
  // 0xa5-0xaf: reserved
  ...Array<null>(11).fill(null),
  // 0xb0
  'Keypad 00',
  'Keypad 000',
  'Thousands Separator',
  'Decimal Separator',
  'Currency Unit',
  'Currency Sub-unit',
  'Keypad (',
  'Keypad )',
  // 0xb8
  'Keypad {',
  'Keypad }',
  'Keypad Tab',
  'Keypad Backspace',
  'Keypad A',
  'Keypad B',
  'Keypad C',
  'Keypad D',
  // 0xc0
  'Keypad E',
  'Keypad F',
  'Keypad XOR',
  'Keypad ^',
  'Keypad %',
  'Keypad <',
  'Keypad >',
  'Keypad &',
  // 0xc8
  'Keypad &&',
  'Keypad |',
  'Keypad ||',
  'Keypad :',
  'Keypad #',
  'Keypad Space',
  'Keypad @',
  'Keypad !',
  // 0xd0
  'Keypad Memory Store',
  'Keypad Memory Recall',
  'Keypad Memory Clear',
  'Keypad Memory Add',
  'Keypad Memory Subtract',
  'Keypad Memory Multiply',
  'Keypad Memory Divide',
  'Keypad +/-',
  // 0xd8
  'Keypad Clear',
  'Keypad Clear Entry',
  'Keypad Binary',
  'Keypad Octal',
  'Keypad Decimal',
  'Keypad Hexadecimal',
  // 0xde-0xdf: reserved
  null,
  null,
  // 0xe0-0xe7: the modifier keys
  'Keyboard LeftControl',
  'Keyboard LeftShift',
  'Keyboard LeftAlt',
  'Keyboard Left GUI',
  'Keyboard RightControl',
  'Keyboard RightShift',
  'Keyboard RightAlt',
  'Keyboard Right GUI',
];

// The usage name of a Keyboard/Keypad code; "Reserved" for the codes the page leaves
// undefined (0x00, 0xa5-0xaf, 0xde-0xdf, 0xe8 and above).
export function keyboardUsageName(code: number): string {
  return NAMES[code] ?? 'Reserved';
}

// The modifier keys' first code; bit n of a modifier byte is the key FIRST_MODIFIER_USAGE + n.
export const FIRST_MODIFIER_USAGE = 0xe0;

// `KeyboardEvent.code` values (the physical key, whatever the layout) and their usages.
// Keys are named by their place on a US keyboard: "Semicolon" is the key right of L on any
// layout. Keys of other usage pages (media keys that keyboards send as consumer controls
// such as "MediaPlayPause") have no entry.
const USAGE_BY_CODE = new Map<string, number>([
  // 0x04-0x1d: KeyA-KeyZ
  ...[...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'].map((c, i): [string, number] => [`Key${c}`, 0x04 + i]),
  // 0x1e-0x27: Digit1-Digit9, then Digit0
  ...Array.from({ length: 10 }, (_, i): [string, number] => [`Digit${(i + 1) % 10}`, 0x1e + i]),
  ['Enter', 0x28],
  ['Escape', 0x29],
  ['Backspace', 0x2a],
  ['Tab', 0x2b],
  ['Space', 0x2c],
  ['Minus', 0x2d],
  ['Equal', 0x2e],
  ['BracketLeft', 0x2f],
  ['BracketRight', 0x30],
  // On ISO keyboards the key left of Enter is also "Backslash", though it sends Non-US #
  // (0x32) there; the US usage is the one a macro means by it.
  ['Backslash', 0x31],
  ['Semicolon', 0x33],
  ['Quote', 0x34],
  ['Backquote', 0x35],
  ['Comma', 0x36],
  ['Period', 0x37],
  ['Slash', 0x38],
  ['CapsLock', 0x39],
  // 0x3a-0x45: F1-F12
  ...Array.from({ length: 12 }, (_, i): [string, number] => [`F${i + 1}`, 0x3a + i]),
  ['PrintScreen', 0x46],
  ['ScrollLock', 0x47],
  ['Pause', 0x48],
  ['Insert', 0x49],
  ['Home', 0x4a],
  ['PageUp', 0x4b],
  ['Delete', 0x4c],
  ['End', 0x4d],
  ['PageDown', 0x4e],
  ['ArrowRight', 0x4f],
  ['ArrowLeft', 0x50],
  ['ArrowDown', 0x51],
  ['ArrowUp', 0x52],
  ['NumLock', 0x53],
  ['NumpadDivide', 0x54],
  ['NumpadMultiply', 0x55],
  ['NumpadSubtract', 0x56],
  ['NumpadAdd', 0x57],
  ['NumpadEnter', 0x58],
  // 0x59-0x62: Numpad1-Numpad9, then Numpad0
  ...Array.from({ length: 10 }, (_, i): [string, number] => [`Numpad${(i + 1) % 10}`, 0x59 + i]),
  ['NumpadDecimal', 0x63],
  ['IntlBackslash', 0x64],
  ['ContextMenu', 0x65],
  ['Power', 0x66],
  ['NumpadEqual', 0x67],
  // 0x68-0x73: F13-F24
  ...Array.from({ length: 12 }, (_, i): [string, number] => [`F${i + 13}`, 0x68 + i]),
  ['Open', 0x74],
  ['Help', 0x75],
  ['Select', 0x77],
  ['Again', 0x79],
  ['Undo', 0x7a],
  ['Cut', 0x7b],
  ['Copy', 0x7c],
  ['Paste', 0x7d],
  ['Find', 0x7e],
  ['AudioVolumeMute', 0x7f],
  ['AudioVolumeUp', 0x80],
  ['AudioVolumeDown', 0x81],
  ['NumpadComma', 0x85],
  ['IntlRo', 0x87],
  ['KanaMode', 0x88],
  ['IntlYen', 0x89],
  ['Convert', 0x8a],
  ['NonConvert', 0x8b],
  ['Lang1', 0x90],
  ['Lang2', 0x91],
  ['Lang3', 0x92],
  ['Lang4', 0x93],
  ['Lang5', 0x94],
  ['NumpadParenLeft', 0xb6],
  ['NumpadParenRight', 0xb7],
  ['NumpadBackspace', 0xbb],
  ['NumpadMemoryStore', 0xd0],
  ['NumpadMemoryRecall', 0xd1],
  ['NumpadMemoryClear', 0xd2],
  ['NumpadMemoryAdd', 0xd3],
  ['NumpadMemorySubtract', 0xd4],
  ['NumpadClear', 0xd8],
  ['NumpadClearEntry', 0xd9],
  // 0xe0-0xe7: the modifiers, left then right; "OSLeft"/"OSRight" are older names of the
  // Meta keys.
  ['ControlLeft', 0xe0],
  ['ShiftLeft', 0xe1],
  ['AltLeft', 0xe2],
  ['MetaLeft', 0xe3],
  ['OSLeft', 0xe3],
  ['ControlRight', 0xe4],
  ['ShiftRight', 0xe5],
  ['AltRight', 0xe6],
  ['MetaRight', 0xe7],
  ['OSRight', 0xe7],
]);

// The Keyboard/Keypad usage of the physical key a `KeyboardEvent.code` names; null for a key
// without one ("Unidentified", media keys, or a code this table does not know).
export function keyboardUsageForCode(code: string): number | null {
  return USAGE_BY_CODE.get(code) ?? null;
}

// The Consumer page (0x0c) controls a mouse button is most often given, with the short name
// a person knows them by; other codes have no name here.
const CONSUMER_NAMES = new Map<number, string>([
  [0x006f, 'Brightness up'],
  [0x0070, 'Brightness down'],
  [0x00b0, 'Play'],
  [0x00b1, 'Pause'],
  [0x00b2, 'Record'],
  [0x00b3, 'Fast forward'],
  [0x00b4, 'Rewind'],
  [0x00b5, 'Next track'],
  [0x00b6, 'Previous track'],
  [0x00b7, 'Stop'],
  [0x00b8, 'Eject'],
  [0x00cd, 'Play/Pause'],
  [0x00e2, 'Mute'],
  [0x00e9, 'Volume up'],
  [0x00ea, 'Volume down'],
  [0x0183, 'Media player'],
  [0x018a, 'Mail'],
  [0x0192, 'Calculator'],
  [0x0194, 'File browser'],
  [0x0221, 'Search'],
  [0x0223, 'Browser home'],
  [0x0224, 'Browser back'],
  [0x0225, 'Browser forward'],
  [0x0226, 'Browser stop'],
  [0x0227, 'Browser refresh'],
  [0x022a, 'Bookmarks'],
]);

// The short name of a Consumer page code, or null for a code without one.
export function consumerUsageName(code: number): string | null {
  return CONSUMER_NAMES.get(code) ?? null;
}
