// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  formatDuration,
  selfTestCaption,
  selfTestRows,
  selfTestSummary,
  type SelfTestKind,
} from '../../../../src/app/sections/info/selftest';
import { verdictStyle } from '../../../../src/app/widgets/verdict';
import type { SelfTestCheck, SelfTestReport } from '../../../../src/bridge/records';

function check(verdict: string, capability = 'DPI stages', timeMs = 12): SelfTestCheck {
  return { capability, command: 'get_info_state', args: {}, verdict, timeMs, detail: 'd' };
}

function report(overrides: Partial<SelfTestReport> = {}): SelfTestReport {
  return {
    passed: true,
    write: false,
    stopped: false,
    profile: null,
    backupPath: null,
    restoreCommand: null,
    checks: [check('ok'), check('ok')],
    leftChanged: [],
    ...overrides,
  };
}

describe('self-test rules', () => {
  it('styles each verdict by its kind', () => {
    const styles = ['ok', 'warn', 'fail', 'unsupported', 'skipped', 'stopped', 'odd'].map(
      verdictStyle,
    );
    assert.deepEqual(styles, ['ok', 'warn', 'fail', 'unsupported', 'skipped', 'skipped', 'warn']);
  });

  it('writes times in ms, then in seconds', () => {
    const cases: [number, string][] = [
      [0, '0 ms'],
      [999, '999 ms'],
      [1000, '1.0 s'],
      [1299, '1.2 s'],
      [9999, '9.9 s'],
      [10_500, '10 s'],
    ];
    for (const [ms, text] of cases) assert.equal(formatDuration(ms), text, String(ms));
  });

  it('makes one row per check, in order', () => {
    const rows = selfTestRows(
      report({ checks: [check('ok', 'Serial', 4), check('stopped', 'Macros', 1500)] }),
    );
    assert.deepEqual(rows, [
      { capability: 'Serial', verdict: 'ok', style: 'ok', time: '4 ms', detail: 'd' },
      { capability: 'Macros', verdict: 'stopped', style: 'skipped', time: '1.5 s', detail: 'd' },
    ]);
  });

  const summaries: [string, SelfTestKind, Partial<SelfTestReport>, string][] = [
    ['read pass passed', 'read', {}, 'Self-test passed: 2 checks ok.'],
    [
      'skipped checks counted apart',
      'read',
      { checks: [check('ok'), check('skipped')] },
      'Self-test passed: 1 check ok, 1 skipped.',
    ],
    [
      'unsupported and failed checks do not pass',
      'read',
      { passed: false, checks: [check('ok'), check('unsupported'), check('fail')] },
      'Self-test: 2 of 3 checks did not pass.',
    ],
    ['write pass passed', 'write', { write: true }, 'Write test passed: 2 checks ok.'],
    [
      'stopped, everything put back',
      'write',
      { passed: false, stopped: true },
      'The self-test was stopped; what it had changed was put back.',
    ],
    [
      'stopped with a setting left changed',
      'write',
      { passed: false, stopped: true, leftChanged: [{ what: 'DPI', fix: 'x' }] },
      'The self-test was stopped; 1 setting could not be put back: see below how to restore it.',
    ],
    [
      'settings left changed come first',
      'write',
      {
        passed: false,
        leftChanged: [
          { what: 'a', fix: 'x' },
          { what: 'b', fix: 'y' },
        ],
      },
      '2 settings could not be put back: see below how to restore them.',
    ],
    ['restore', 'restore', {}, 'Everything the backup holds was put back.'],
    [
      'restore with a failed step',
      'restore',
      { passed: false, checks: [check('ok'), check('fail')] },
      '1 of 2 steps of the restore did not succeed.',
    ],
  ];
  for (const [name, kind, overrides, text] of summaries) {
    it(`sums up: ${name}`, () => assert.equal(selfTestSummary(kind, report(overrides)), text));
  }

  it('captions the table with the pass and its profile', () => {
    assert.match(selfTestCaption('read', report()), /^Read pass/);
    assert.match(selfTestCaption('write', report({ profile: 'direct' })), /on profile direct/);
  });
});
