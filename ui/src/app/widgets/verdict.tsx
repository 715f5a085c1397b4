// SPDX-License-Identifier: GPL-3.0-or-later
// A verdict of the setup checks or the self-test as a small label, drawn in the style of
// its kind: ok, warn, fail, unsupported (the mouse says so) or skipped.
export type VerdictStyle = 'ok' | 'warn' | 'fail' | 'unsupported' | 'skipped';

// "stopped" (never tried: the pass was asked to stop) looks like "skipped"; a verdict the
// page does not know asks for a look.
export function verdictStyle(verdict: string): VerdictStyle {
  switch (verdict) {
    case 'ok':
    case 'warn':
    case 'fail':
    case 'unsupported':
    case 'skipped':
      return verdict;
    case 'stopped':
      return 'skipped';
    default:
      return 'warn';
  }
}

export function Verdict({ verdict }: { verdict: string }) {
  return <span class={`verdict ${verdictStyle(verdict)}`}>{verdict}</span>;
}
