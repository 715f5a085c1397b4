// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { parseProfileYaml, profileToYaml } from '../../../src/app/formats/profile_yaml';
import { bundle } from '../../section_fixtures';

describe('Profile YAML', () => {
  it('is written in block style with the record keys in order and reads back equal', () => {
    const text = profileToYaml(bundle());
    assert.match(text, /^basic:\n  profile: red\n  scrollMode: tactile\n/);
    assert.deepEqual(
      text
        .split('\n')
        .filter((l) => /^\S/.test(l))
        .map((l) => l.split(':')[0]),
      ['basic', 'buttonMappings', 'led', 'profileInfoHex'],
    );
    assert.match(text, /\nprofileInfoHex: "001200"\n$/);
    assert.doesNotMatch(text, /\[[^\]]|{[^}]/, 'no flow collections but empty ones');
    assert.deepEqual(parseProfileYaml(text), bundle());
    assert.deepEqual(parseProfileYaml(profileToYaml({ ...bundle(), profileInfoHex: null })), {
      ...bundle(),
      profileInfoHex: null,
    });
  });

  it('accepts flow style, a missing profileInfoHex and unknown keys', () => {
    const b = bundle();
    const text = JSON.stringify({ ...b, profileInfoHex: undefined, comment: 'mine' });
    assert.deepEqual(parseProfileYaml(text), { ...b, profileInfoHex: null });
  });

  const errors: [string, string, RegExp | string][] = [
    ['an empty text', '', 'Profile YAML must be a mapping with basic, buttonMappings and led'],
    ['a list', '- 1\n', 'Profile YAML must be a mapping with basic, buttonMappings and led'],
    [
      'a text without led',
      profileToYaml(bundle()).replace(/\nled:[\s\S]*?\nprofileInfoHex/, '\nprofileInfoHex'),
      /'led'/,
    ],
    [
      'a mapping without a required field',
      profileToYaml(bundle()).replace('  scrollMode: tactile\n', ''),
      /'basic\.scrollMode'/,
    ],
    ['bad syntax', 'basic: [\n', /at line \d+, column \d+$/],
  ];
  for (const [name, text, message] of errors) {
    it(`refuses ${name}`, () => {
      assert.throws(
        () => parseProfileYaml(text),
        (e: Error) => {
          if (typeof message === 'string') assert.equal(e.message, message);
          else assert.match(e.message, message);
          return true;
        },
      );
    });
  }
});
