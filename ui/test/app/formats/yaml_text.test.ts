// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { stringify } from 'yaml';

import {
  MAX_YAML_ALIASES,
  MAX_YAML_CHARACTERS,
  MAX_YAML_DEPTH,
  MAX_YAML_LENGTH,
  MAX_YAML_VALUES,
  readYaml,
  readYamlDocument,
} from '../../../src/app/formats/yaml_text';

// `levels` collections inside one another, each a list or a mapping as `shape` says.
function nested(levels: number, shape: (inner: unknown, level: number) => unknown): unknown {
  let value: unknown = 'x';
  for (let level = 0; level < levels; level += 1) value = shape(value, level);
  return value;
}

// Reads `text` with a document builder that records being reached: the error, or null.
function readWatched(text: string): { error: string | null; built: boolean } {
  let built = false;
  try {
    readYamlDocument(text, (...args) => {
      built = true;
      throw new Error(`built from ${args[0].length} tokens`);
    });
  } catch (reason) {
    return { error: (reason as Error).message, built };
  }
  return { error: null, built };
}

const DEEP = /^The text is nested more than 64 levels deep at line \d+, column \d+$/;

describe('YAML bounds', () => {
  it('refuses a text nested too deeply before building anything from it, in any style', () => {
    const texts: [string, string][] = [
      ['a file of brackets', '['.repeat(100_000)],
      ['flow mappings', '{a: '.repeat(20_000)],
      ['compact lists', '- '.repeat(100_000)],
      ['indented keys', Array.from({ length: 200 }, (_, i) => `${' '.repeat(i)}k:`).join('\n')],
      // Broken text the reader repairs into nesting: each line's keys go inside the last.
      [
        'repaired keys',
        Array.from({ length: 200 }, (_, i) => `${' '.repeat(i)}aaaa: bbbb: c`).join('\n'),
      ],
    ];
    for (const [name, text] of texts) {
      assert.ok(text.length <= MAX_YAML_LENGTH, name);
      const { error, built } = readWatched(text);
      assert.match(error ?? 'read', DEEP, name);
      assert.equal(built, false, `${name}: no document is built`);
    }
    assert.equal(
      readWatched('['.repeat(100_000)).error,
      'The text is nested more than 64 levels deep at line 1, column 65',
      'the position of the first level too deep',
    );
  });

  it('reads what our writer nests up to the bound, in block and flow style', () => {
    const shapes: [string, (inner: unknown, level: number) => unknown][] = [
      ['lists', (x) => [x]],
      ['mappings', (x) => ({ k: x })],
      ['both', (x, level) => (level % 2 ? [1, x] : { a: 1, k: x })],
    ];
    for (const [name, shape] of shapes) {
      for (const options of [{}, { collectionStyle: 'flow' as const }]) {
        const label = `${name} ${JSON.stringify(options)}`;
        const deepest = nested(MAX_YAML_DEPTH, shape);
        assert.deepEqual(readYaml(stringify(deepest, options)), deepest, label);
        assert.throws(() => readYaml(stringify(nested(MAX_YAML_DEPTH + 1, shape), options)), {
          message: DEEP,
        });
      }
    }
  });

  it('refuses a text longer than the bound before reading it', () => {
    const cases: [string, string][] = [
      ['4 MiB of brackets', '['.repeat(4 << 20)],
      ['a long flat list', '- 1\n'.repeat(MAX_YAML_LENGTH / 4 + 1)],
    ];
    for (const [name, text] of cases) {
      assert.deepEqual(
        readWatched(text),
        { error: `The text is longer than ${MAX_YAML_LENGTH} characters`, built: false },
        name,
      );
    }
    assert.equal(readWatched('- 1\n'.repeat(MAX_YAML_LENGTH / 4)).built, true, 'at the bound');
  });
});

// Nine levels, each a list of nine aliases of the level before: a few hundred bytes that
// stand for 9^9 values.
function aliasBomb(levels: number, width: number): string {
  const lines = [`l0: &l0 [${Array(width).fill('lol').join(', ')}]`];
  for (let level = 1; level < levels; level += 1) {
    lines.push(
      `l${level}: &l${level} [${Array(width)
        .fill(`*l${level - 1}`)
        .join(', ')}]`,
    );
  }
  return `${lines.join('\n')}\n`;
}

function errorOf(read: () => unknown): string {
  try {
    read();
  } catch (reason) {
    return (reason as Error).message;
  }
  return 'read';
}

// `count` aliases of the anchored value `anchored`, in one list.
const repeated = (anchored: string, count: number) =>
  `a: &a ${anchored}\nb: [${Array(count).fill('*a').join(', ')}]\n`;

const tooMuch = (what: string) =>
  new RegExp(
    `^The text stands for more than ${what} \\(each alias counted as what it repeats\\) at line \\d+, column \\d+$`,
  );

describe('YAML aliases', () => {
  it('refuses a text whose aliases stand for more values, or more text, than the bounds', () => {
    const big = `[${Array(20_000).fill('1').join(', ')}]`;
    const values = `${MAX_YAML_VALUES} values`;
    const text = `${MAX_YAML_CHARACTERS} characters of text`;
    const cases: [string, string, string][] = [
      ['nine levels of nine aliases of a word', aliasBomb(9, 9), text],
      ['nine levels of nine aliases of a letter', aliasBomb(9, 9).replaceAll('lol', 'l'), values],
      // The library's own guard lets these through.
      ['99 aliases of a 20 000-item list', repeated(big, 99), values],
      [
        'aliases of mappings',
        `a: &a {${Array(6000)
          .fill(0)
          .map((_, i) => `k${i}: 1`)
          .join(', ')}}\nb: [${Array(99).fill('*a').join(', ')}]\n`,
        text,
      ],
      // Few values, but each a copy of a long text.
      ['copies of a long text', repeated(`"${'x'.repeat(4000)}"`, 200), text],
    ];
    for (const [name, yaml, what] of cases) {
      assert.throws(() => readYaml(yaml), { message: tooMuch(what) }, name);
    }
    // The position named is that of the alias being spelled out.
    const bomb = aliasBomb(9, 9);
    const where = /at line (\d+), column (\d+)$/.exec(errorOf(() => readYaml(bomb)));
    const [, line, column] = where!.map(Number);
    assert.equal(bomb.split('\n')[line! - 1]![column! - 1], '*');
  });

  it('refuses more aliases than the bound, and an alias inside what it names', () => {
    assert.throws(() => readYaml(repeated('1', MAX_YAML_ALIASES + 1)), {
      message: new RegExp(
        `^The text holds more than ${MAX_YAML_ALIASES} aliases at line 2, column \\d+$`,
      ),
    });
    assert.throws(() => readYaml('a: &a [*a]\n'), { message: DEEP });
  });

  it('reads aliases within the bounds as the values they repeat', () => {
    // The library's default guard refuses a hundred aliases of one number.
    assert.deepEqual(readYaml(repeated('1', MAX_YAML_ALIASES)), {
      a: 1,
      b: Array(MAX_YAML_ALIASES).fill(1),
    });
    assert.deepEqual(readYaml(aliasBomb(2, 2)), {
      l0: ['lol', 'lol'],
      l1: [
        ['lol', 'lol'],
        ['lol', 'lol'],
      ],
    });
    const doc = readYamlDocument('"1": &ops [[keyboard, {key: 4}]]\n"7": *ops\n');
    assert.deepEqual(doc.toJS(), { 1: [['keyboard', { key: 4 }]], 7: [['keyboard', { key: 4 }]] });
  });
});
