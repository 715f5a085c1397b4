// SPDX-License-Identifier: GPL-3.0-or-later
// The setup doctor under the empty and unplugged states: why no mouse can be used, found by
// the native setup checks (the same as `tavrikctl doctor`), each problem with its fix. The
// checks run quietly: they are an explanation, not an operation of the user's.
import { signal } from '@preact/signals';

import type { SetupFinding } from '../../bridge/records';
import type { PageModel } from '../page_model';

export interface DoctorSummary {
  // A supported mouse is reachable and answers, and no check failed.
  usable: boolean;
  // The findings that are not ok, in the checks' order.
  problems: SetupFinding[];
  // One line that sums the findings up.
  text: string;
}

export function summariseFindings(findings: SetupFinding[]): DoctorSummary {
  const problems = findings.filter((f) => f.verdict !== 'ok');
  const failed = findings.some((f) => f.verdict === 'fail');
  const answers = findings.some((f) => f.id === 'answers' && f.verdict === 'ok');
  const usable = !failed && answers;
  const warnings = problems.length;
  let text: string;
  if (usable && warnings === 0) {
    text = `All ${findings.length} setup checks passed: a supported mouse is reachable and answers. Scan to connect to it.`;
  } else if (usable) {
    text = `A supported mouse is reachable and answers (${warnings} ${
      warnings === 1 ? 'warning' : 'warnings'
    } below). Scan to connect to it.`;
  } else if (warnings > 0) {
    text = 'No supported mouse can be used yet. The setup checks found why:';
  } else {
    text = 'No supported mouse can be used yet, and the setup checks found nothing wrong.';
  }
  return { usable, problems, text };
}

export class SetupDoctor {
  readonly findings = signal<SetupFinding[] | null>(null);
  readonly error = signal<string | null>(null);
  readonly checking = signal(false);
  private runs = 0;

  constructor(private readonly page: PageModel) {}

  // Runs the checks; the answer of the latest run is the one kept. Gives its summary, or
  // null when the checks could not run (or a later run took over).
  async check(): Promise<DoctorSummary | null> {
    const run = ++this.runs;
    this.checking.value = true;
    const result = await this.page.run({ quiet: true, call: (flow) => flow.call('check_setup') });
    if (run !== this.runs) return null;
    this.checking.value = false;
    if (!result.ok) {
      this.error.value = result.error;
      return null;
    }
    this.error.value = null;
    this.findings.value = result.value;
    return summariseFindings(result.value);
  }
}
