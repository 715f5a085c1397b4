// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  allMacrosToYaml,
  importedMacro,
  macroIdFromKey,
  macroToYaml,
  parseAllMacrosYaml,
  parseMacroYaml,
  parseTargetId,
} from '../../../src/app/formats/macro_text';
import { MACRO_EXAMPLE } from '../../../src/app/sections/macros/view';

describe('target ID', () => {
  const cases: [string, number | null][] = [
    ['0x2a', 42],
    ['42', 42],
    ['+42', 42],
    ['0x+2a', 42],
    ['0x002A', 42],
    ['0xffff', 0xffff],
    ['65535', 65535],
    ['0', 0],
    ['0X2a', null], // capital X: neither hexadecimal nor decimal
    ['0x', null],
    ['0x10000', null],
    ['65536', null],
    ['0x-1', null],
    ['-1', null],
    ['+', null],
    ['', null],
    [' 42', null],
    ['42 ', null],
    ['2a', null],
    ['0x2g', null],
    ['1e3', null],
  ];
  for (const [text, id] of cases) {
    it(`${JSON.stringify(text)} -> ${id}`, () => assert.equal(parseTargetId(text), id));
  }
});

describe('all-macros keys', () => {
  const cases: [string, number | null][] = [
    ['2', 2],
    ['+10', 10],
    ['010', 10],
    ['65535', 65535],
    ['65536', null],
    ['x', null],
    ['0x10', null],
    ['2.0', null],
    ['-1', null],
    ['', null],
  ];
  for (const [key, id] of cases) {
    it(`${JSON.stringify(key)} -> ${id}`, () => assert.equal(macroIdFromKey(key), id));
  }
});

const EXAMPLE_OPS = [
  { category: 'mouse_button', payload: { button: 'LEFT' } },
  { category: 'delay', payload: { value: 100 } },
  { category: 'mouse_button', payload: { button: 'NONE' } },
  { category: 'keyboard', payload: { key: 4, is_up: false } },
  { category: 'delay', payload: { value: 200 } },
  { category: 'keyboard', payload: { key: 4, is_up: true } },
];

describe('Macro YAML', () => {
  it('is written in block style as [category, payload] pairs and reads back the same', () => {
    const text = macroToYaml(EXAMPLE_OPS.slice(0, 2));
    assert.equal(text, '- - mouse_button\n  - button: LEFT\n- - delay\n  - value: 100\n');
    assert.deepEqual(parseMacroYaml(text), EXAMPLE_OPS.slice(0, 2));
    assert.deepEqual(parseMacroYaml(macroToYaml([])), []);
  });

  it('reads the flow-style example of the help text', () => {
    assert.deepEqual(parseMacroYaml(MACRO_EXAMPLE), EXAMPLE_OPS);
  });

  it('reads mapping items, missing payloads as null, and ignores tags', () => {
    assert.deepEqual(
      parseMacroYaml(
        '- {category: delay, payload: {value: 5}, note: x}\n- {category: keyboard}\n- [delay, ~]\n- !op [delay, {value: 1}]\n',
      ),
      [
        { category: 'delay', payload: { value: 5 } },
        { category: 'keyboard', payload: null },
        { category: 'delay', payload: null },
        { category: 'delay', payload: { value: 1 } },
      ],
    );
  });

  it('names each keyboard key in a comment and reads names where a code goes', () => {
    const ops = [
      { category: 'keyboard', payload: { key: 224, is_up: false } },
      { category: 'keyboard', payload: { key: 23, is_up: false } },
      // A code without a name stays a bare number; other categories' keys are not keyboard keys.
      { category: 'keyboard', payload: { key: 0x1e, is_up: true } },
      { category: 'consumer', payload: { key: 224, is_b: false } },
    ];
    const text = macroToYaml(ops);
    assert.equal(
      text,
      '- - keyboard\n  - key: 224 # Left Control\n    is_up: false\n' +
        '- - keyboard\n  - key: 23 # T\n    is_up: false\n' +
        '- - keyboard\n  - key: 30\n    is_up: true\n' +
        '- - consumer\n  - key: 224\n    is_b: false\n',
    );
    assert.deepEqual(parseMacroYaml(text), ops);
    // Names as the button editor takes them, in any case and spelling it accepts; a text
    // written before names were added reads the same.
    assert.deepEqual(
      parseMacroYaml(
        '- [keyboard, {key: left_control, is_up: false}]\n- [keyboard, {key: Left Ctrl, is_up: true}]\n' +
          '- {category: keyboard, payload: {key: F13, is_up: false}}\n- [keyboard, {key: "0x04", is_up: true}]\n',
      ).map((op) => (op.payload as { key: number }).key),
      [224, 224, 0x68, 4],
    );
    assert.deepEqual(parseMacroYaml(MACRO_EXAMPLE), EXAMPLE_OPS);
    assert.throws(
      () => parseMacroYaml('- [keyboard, {key: left_elbow, is_up: false}]\n'),
      /^Error: Unknown key name in a keyboard operation: left_elbow$/,
    );
    // All macros YAML names them too, and Import All reads the names.
    const all = allMacrosToYaml([{ macroId: 1, operations: ops.slice(0, 1) }]);
    assert.equal(all, '"1":\n  - - keyboard\n    - key: 224 # Left Control\n      is_up: false\n');
    const [entry] = parseAllMacrosYaml(all.replace('224 # Left Control', 'left_control'));
    assert.deepEqual(importedMacro(entry!), { macroId: 1, operations: ops.slice(0, 1) });
  });

  const errors: [string, string, RegExp | string][] = [
    ['a mapping at the top', 'delay: 1\n', 'Macro YAML must be a list of operations'],
    ['an empty text', '', 'Macro YAML must be a list of operations'],
    ['a scalar', 'hello', 'Macro YAML must be a list of operations'],
    ['a one-item pair', '- [delay]\n', 'Macro operation pair must contain exactly two items'],
    [
      'a three-item pair',
      '- [delay, 1, 2]\n',
      'Macro operation pair must contain exactly two items',
    ],
    [
      'an object without category',
      '- {payload: 1}\n',
      'Macro operation object is missing category',
    ],
    ['a numeric category', '- [5, {}]\n', 'Macro operation category must be a string'],
    [
      'an object with a list category',
      '- {category: [a]}\n',
      'Macro operation category must be a string',
    ],
    ['a scalar item', '- delay\n', 'Macro operation must be a [category, payload] pair or object'],
    ['a null item', '- ~\n', 'Macro operation must be a [category, payload] pair or object'],
    ['bad syntax', '- [delay, {value: 1}\n', /^Flow sequence .* at line \d+, column \d+$/],
    ['two documents', '- [a, 1]\n---\n- [b, 2]\n', /multiple documents/],
  ];
  for (const [name, text, message] of errors) {
    it(`refuses ${name}`, () => {
      assert.throws(
        () => parseMacroYaml(text),
        (e: Error) => {
          if (typeof message === 'string') assert.equal(e.message, message);
          else assert.match(e.message, message);
          assert.doesNotMatch(e.message, /\n/);
          return true;
        },
      );
    });
  }
});

describe('All macros YAML', () => {
  it('is keyed by the decimal ID in ascending order of the key text', () => {
    const text = allMacrosToYaml([
      { macroId: 2, operations: [EXAMPLE_OPS[1]!] },
      { macroId: 10, operations: [] },
    ]);
    assert.equal(text, '"10": []\n"2":\n  - - delay\n    - value: 100\n');
    assert.deepEqual(
      parseAllMacrosYaml(text).map((e) => e.key),
      ['10', '2'],
    );
  });

  it('writes an empty mapping for no macros', () => {
    assert.equal(allMacrosToYaml([]), '{}\n');
    assert.deepEqual(parseAllMacrosYaml('{}'), []);
  });

  it('keeps each key as written, sorts by that text and skips keys that name no macro', () => {
    const entries = parseAllMacrosYaml(
      'x: [[delay, {value: 1}]]\n2: [[delay, {value: 2}]]\n0x10: []\n10: [[delay, {value: 10}]]\n"+3": []\n',
    );
    assert.deepEqual(
      entries.map((e) => e.key),
      ['+3', '0x10', '10', '2', 'x'],
    );
    assert.deepEqual(
      entries.map((e) => importedMacro(e)?.macroId ?? null),
      [3, null, 10, 2, null],
    );
    assert.deepEqual(importedMacro(entries[2]!)?.operations, [
      { category: 'delay', payload: { value: 10 } },
    ]);
  });

  const errors: [string, string, RegExp | string][] = [
    ['a list', '- [delay, 1]\n', 'All macros YAML must be a mapping from macro IDs to operations'],
    ['an empty text', '', 'All macros YAML must be a mapping from macro IDs to operations'],
    ['a repeated key', '1: []\n1: []\n', /^Map keys must be unique at line 2, column 1$/],
  ];
  for (const [name, text, message] of errors) {
    it(`refuses ${name}`, () => {
      assert.throws(
        () => parseAllMacrosYaml(text),
        (e: Error) => {
          if (typeof message === 'string') assert.equal(e.message, message);
          else assert.match(e.message, message);
          return true;
        },
      );
    });
  }

  // The line a failed macro write gives to put the previous macro back by hand.
  it('reads the one-line JSON form a failed macro write gives', () => {
    const [entry, ...rest] = parseAllMacrosYaml(
      '{"1":[["keyboard",{"is_up":false,"key":4}],["delay",{"value":100}],["keyboard",{"is_up":true,"key":4}]]}',
    );
    assert.deepEqual(rest, []);
    assert.deepEqual(importedMacro(entry!), {
      macroId: 1,
      operations: [
        { category: 'keyboard', payload: { is_up: false, key: 4 } },
        { category: 'delay', payload: { value: 100 } },
        { category: 'keyboard', payload: { is_up: true, key: 4 } },
      ],
    });
  });

  it('names the key of an entry that breaks the macro rules', () => {
    const [entry] = parseAllMacrosYaml('7: {category: delay}\n');
    assert.throws(
      () => importedMacro(entry!),
      new Error('Could not parse imported macro 7: Macro YAML must be a list of operations'),
    );
  });
});
