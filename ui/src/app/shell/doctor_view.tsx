// SPDX-License-Identifier: GPL-3.0-or-later
// The setup doctor's findings under the empty and unplugged states: one line that sums
// them up, each problem with what was found and its fix (shell commands, shown as they are
// to be typed, for copying), and "Check again". Every text comes from the native checks and
// is shown as text.
import type { SetupFinding } from '../../bridge/records';
import { Verdict } from '../widgets/verdict';
import { summariseFindings } from './doctor';
import type { Shell } from './shell';

function Finding({ finding }: { finding: SetupFinding }) {
  return (
    <li class="doctor-finding">
      <div class="doctor-finding-head">
        <Verdict verdict={finding.verdict} />
        <strong>{finding.check}</strong>
        {finding.node !== null && !finding.check.includes(finding.node) && (
          <code>{finding.node}</code>
        )}
      </div>
      <p>{finding.detail}</p>
      {finding.fix !== null && (
        <div class="doctor-fix">
          <span>Fix:</span>
          <pre class="command-text">{finding.fix}</pre>
        </div>
      )}
    </li>
  );
}

export function DoctorFindings({ shell }: { shell: Shell }) {
  const doctor = shell.doctor;
  const findings = doctor.findings.value;
  const error = doctor.error.value;
  const checking = doctor.checking.value;
  // Nothing before the first check (at start the page scans first).
  if (findings === null && error === null && !checking) return null;
  const summary = findings ? summariseFindings(findings) : null;
  let line: string;
  if (error !== null) line = `The setup checks could not run: ${error}`;
  else if (summary) line = summary.text;
  else line = 'Checking the setup…';
  return (
    <div class="doctor" aria-labelledby="doctor-heading" role="region">
      <div class="doctor-head">
        <h4 id="doctor-heading">Setup checks</h4>
        <button
          type="button"
          class="secondary-action"
          disabled={checking || shell.page.busy.value}
          onClick={() => void shell.checkAgain()}
        >
          {checking ? 'Checking…' : 'Check again'}
        </button>
      </div>
      <p class="doctor-summary" role="status">
        {line}
      </p>
      {error === null && summary && summary.problems.length > 0 && (
        <ul class="doctor-findings">
          {summary.problems.map((f, i) => (
            <Finding key={`${f.id}-${f.node ?? ''}-${i}`} finding={f} />
          ))}
        </ul>
      )}
    </div>
  );
}
