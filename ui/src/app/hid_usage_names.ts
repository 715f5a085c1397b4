// The names of the Keyboard/Keypad usage page (0x07) of the USB HID Usage Tables, for every
// code a one-byte key field can hold. Data only: the key editor shows them next to the code,
// and anything that maps keyboard events to HID usages can look names up here too.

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
