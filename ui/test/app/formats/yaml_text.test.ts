// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { stringify } from 'yaml';

import {
  MAX_YAML_DEPTH,
  MAX_YAML_LENGTH,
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
