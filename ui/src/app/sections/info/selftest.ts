// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test as the Info section shows it: which pass ran, the line that sums it up, the
// table's rows with each verdict's style, and what each run says while it runs.
import type { SelfTestReport } from '../../../bridge/records';
import { verdictStyle, type VerdictStyle } from '../../widgets/verdict';

// A read pass, a write pass, or the restore from a write pass's backup.
export type SelfTestKind = 'read' | 'write' | 'restore';

// What the section can be running: a self-test, or gathering the diagnostics report.
export type InfoRun = SelfTestKind | 'diagnostics';

// "0 ms", "850 ms", "1.2 s", "14 s".
export function formatDuration(ms: number): string {
  if (ms < 1000) return `${ms} ms`;
  const seconds = ms / 1000;
  return seconds < 10
    ? `${(Math.floor(seconds * 10) / 10).toFixed(1)} s`
    : `${Math.floor(seconds)} s`;
}

export interface SelfTestRow {
  capability: string;
  verdict: string;
  style: VerdictStyle;
  time: string;
  detail: string;
}

export function selfTestRows(report: SelfTestReport): SelfTestRow[] {
  return report.checks.map((check) => ({
    capability: check.capability,
    verdict: check.verdict,
    style: verdictStyle(check.verdict),
    time: formatDuration(check.timeMs),
    detail: check.detail,
  }));
}

const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

// The one line above the table, also the notification when the run ends.
export function selfTestSummary(kind: SelfTestKind, report: SelfTestReport): string {
  const left = report.leftChanged.length;
  const leftText = `${plural(left, 'setting')} could not be put back: see below how to restore ${
    left === 1 ? 'it' : 'them'
  }.`;
  if (report.stopped) {
    return left > 0
      ? `The self-test was stopped; ${leftText}`
      : 'The self-test was stopped; what it had changed was put back.';
  }
  if (left > 0) return leftText;
  const total = report.checks.length;
  const failed = report.checks.filter((c) => c.verdict !== 'ok' && c.verdict !== 'skipped').length;
  if (kind === 'restore') {
    return failed === 0
      ? 'Everything the backup holds was put back.'
      : `${failed} of ${plural(total, 'step')} of the restore did not succeed.`;
  }
  const what = kind === 'write' ? 'Write test' : 'Self-test';
  if (report.passed) {
    const skipped = report.checks.filter((c) => c.verdict === 'skipped').length;
    return `${what} passed: ${plural(total - skipped, 'check')} ok${
      skipped > 0 ? `, ${skipped} skipped` : ''
    }.`;
  }
  return `${what}: ${failed} of ${plural(total, 'check')} did not pass.`;
}

// The table's caption: which pass this is.
export function selfTestCaption(kind: SelfTestKind, report: SelfTestReport): string {
  const profile = report.profile ?? 'direct';
  switch (kind) {
    case 'read':
      return 'Read pass: every read command once, for every profile and both button layers';
    case 'write':
      return `Write pass on profile ${profile}: each setting changed, read back and put back`;
    case 'restore':
      return `Restore of profile ${profile} from the backup`;
  }
}

// What the section says while a run is under way.
export const RUNNING_TEXT: Record<InfoRun, string> = {
  read: 'Running the self-test: every read command once, for every profile and both button layers…',
  write:
    'Running the write test on profile direct: a backup first, then each setting changed, read back and put back…',
  restore: 'Putting back everything the backup holds…',
  diagnostics: 'Gathering the diagnostics report (it runs the self-test’s read pass too)…',
};

// The notification while it runs.
export const PROGRESS_TEXT: Record<InfoRun, string> = {
  read: 'Running the self-test...',
  write: 'Running the write test...',
  restore: 'Restoring from the self-test backup...',
  diagnostics: 'Gathering diagnostics...',
};

// How long "Write test" stays armed after its first press.
export const WRITE_CONFIRM_MS = 5000;
