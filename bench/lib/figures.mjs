// SPDX-License-Identifier: GPL-3.0-or-later
// The figures every benchmark prints: the median of a run's samples, sizes in MB, and one
// verdict line
//
//   <figure>: <value> (target <= <target>) PASS|MISS
//
// which bench/run-all gathers into its summary. Shell benchmarks print the same line
// through this file:
//
//   node bench/lib/figures.mjs FIGURE VALUE '<='|'>=' TARGET [ms|MB]
import { pathToFileURL } from 'node:url';

// A size in kB as "12.3 MB", and with its sign, "+12.3 MB" or "-0.4 MB".
export const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;
export const signedMb = (kb) => `${kb < 0 ? '-' : '+'}${mb(Math.abs(kb))}`;

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  if (n === 0) return NaN;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// Prints the verdict line of `figure` and says whether it passed: `value` at most `target`
// (or at least, with atMost false). A ratio shows three decimals and its target two; with
// a unit ('ms', 'MB') both are given in it with one decimal.
export function printVerdict(figure, value, target, { atMost = true, unit = 'ratio' } = {}) {
  const pass = atMost ? value <= target : value >= target;
  const [shown, goal] =
    unit === 'ratio'
      ? [value.toFixed(3), target.toFixed(2)]
      : [`${value.toFixed(1)} ${unit}`, `${target} ${unit}`];
  console.log(
    `${figure}: ${shown} (target ${atMost ? '<=' : '>='} ${goal}) ${pass ? 'PASS' : 'MISS'}`,
  );
  return pass;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [figure, value, op, target, unit] = process.argv.slice(2);
  if (
    !figure ||
    !/^[<>]=$/.test(op ?? '') ||
    ![value, target].every((n) => Number.isFinite(Number(n)))
  ) {
    console.error("usage: node bench/lib/figures.mjs FIGURE VALUE '<='|'>=' TARGET [ms]");
    process.exit(2);
  }
  printVerdict(figure, Number(value), Number(target), {
    atMost: op === '<=',
    unit: unit ?? 'ratio',
  });
}
