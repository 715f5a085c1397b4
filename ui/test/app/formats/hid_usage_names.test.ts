// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { keyboardUsageForCode, keyboardUsageName } from '../../../src/app/formats/hid_usage_names';

describe('keyboard usage names', () => {
  it('names each code of the Keyboard/Keypad page at its place', () => {
    const cases: [number, string][] = [
      [0x00, 'Reserved'],
      [0x01, 'Keyboard ErrorRollOver'],
      [0x04, 'Keyboard a and A'],
      [0x1d, 'Keyboard z and Z'],
      [0x1e, 'Keyboard 1 and !'],
      [0x27, 'Keyboard 0 and )'],
      [0x28, 'Keyboard Return (ENTER)'],
      [0x2c, 'Keyboard Spacebar'],
      [0x39, 'Keyboard Caps Lock'],
      [0x3a, 'Keyboard F1'],
      [0x45, 'Keyboard F12'],
      [0x46, 'Keyboard PrintScreen'],
      [0x4f, 'Keyboard RightArrow'],
      [0x53, 'Keypad Num Lock and Clear'],
      [0x58, 'Keypad ENTER'],
      [0x63, 'Keypad . and Delete'],
      [0x64, 'Keyboard Non-US \\ and |'],
      [0x67, 'Keypad ='],
      [0x68, 'Keyboard F13'],
      [0x73, 'Keyboard F24'],
      [0x74, 'Keyboard Execute'],
      [0x86, 'Keypad Equal Sign'],
      [0x87, 'Keyboard International1'],
      [0x8f, 'Keyboard International9'],
      [0x90, 'Keyboard LANG1'],
      [0x98, 'Keyboard LANG9'],
      [0x99, 'Keyboard Alternate Erase'],
      [0xa4, 'Keyboard ExSel'],
      [0xa5, 'Reserved'],
      [0xaf, 'Reserved'],
      [0xb0, 'Keypad 00'],
      [0xdd, 'Keypad Hexadecimal'],
      [0xde, 'Reserved'],
      [0xe0, 'Keyboard LeftControl'],
      [0xe3, 'Keyboard Left GUI'],
      [0xe7, 'Keyboard Right GUI'],
      [0xe8, 'Reserved'],
      [0xff, 'Reserved'],
    ];
    for (const [code, name] of cases)
      assert.equal(keyboardUsageName(code), name, code.toString(16));
  });
});

describe('KeyboardEvent.code to HID usage', () => {
  it('maps the keys at the ends of each run of the table to their Keyboard/Keypad usages', () => {
    const cases: [string, number][] = [
      ['KeyA', 0x04],
      ['KeyZ', 0x1d],
      ['Digit1', 0x1e],
      ['Digit9', 0x26],
      ['Digit0', 0x27],
      ['Enter', 0x28],
      ['Backslash', 0x31],
      ['Semicolon', 0x33],
      ['CapsLock', 0x39],
      ['F1', 0x3a],
      ['F12', 0x45],
      ['F13', 0x68],
      ['F24', 0x73],
      ['PrintScreen', 0x46],
      ['NumLock', 0x53],
      ['NumpadEnter', 0x58],
      ['Numpad1', 0x59],
      ['Numpad9', 0x61],
      ['Numpad0', 0x62],
      ['NumpadDecimal', 0x63],
      ['NumpadEqual', 0x67],
      ['IntlBackslash', 0x64],
      ['ControlLeft', 0xe0],
      ['MetaLeft', 0xe3],
      ['OSLeft', 0xe3],
      ['MetaRight', 0xe7],
    ];
    for (const [code, usage] of cases) assert.equal(keyboardUsageForCode(code), usage, code);
  });

  it('gives no usage for keys outside the page or codes it does not know', () => {
    for (const code of ['Unidentified', '', 'MediaPlayPause', 'Fn', 'keya', 'F25', 'Numpad10']) {
      assert.equal(keyboardUsageForCode(code), null, code);
    }
  });

  it('agrees with the usage names for the keys both tables know', () => {
    const cases: [string, string][] = [
      ['KeyQ', 'Keyboard q and Q'],
      ['Digit5', 'Keyboard 5 and %'],
      ['Quote', 'Keyboard \' and "'],
      ['Numpad7', 'Keypad 7 and Home'],
      ['F20', 'Keyboard F20'],
      ['MetaRight', 'Keyboard Right GUI'],
      ['AudioVolumeMute', 'Keyboard Mute'],
    ];
    for (const [code, name] of cases) {
      assert.equal(keyboardUsageName(keyboardUsageForCode(code)!), name, code);
    }
  });
});
