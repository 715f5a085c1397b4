// SPDX-License-Identifier: GPL-3.0-or-later
// The Info section's self-test panel: the read pass, the write test behind a second press,
// "Save diagnostics…", what runs now, and the last run's table with what it left changed.
import type { SelfTestReport } from '../../../bridge/records';
import { Verdict } from '../../widgets/verdict';
import type { InfoModel, SelfTestResult } from './model';
import {
  RUNNING_TEXT,
  selfTestCaption,
  selfTestRows,
  selfTestSummary,
  type SelfTestKind,
} from './selftest';

function SelfTestTable({ kind, report }: { kind: SelfTestKind; report: SelfTestReport }) {
  return (
    <table class="self-test-table">
      <caption>{selfTestCaption(kind, report)}</caption>
      <thead>
        <tr>
          <th scope="col">Capability</th>
          <th scope="col">Verdict</th>
          <th scope="col" class="self-test-time">
            Time
          </th>
          <th scope="col">Detail</th>
        </tr>
      </thead>
      <tbody>
        {selfTestRows(report).map((row, i) => (
          <tr key={i}>
            <th scope="row">{row.capability}</th>
            <td>
              <Verdict verdict={row.verdict} />
            </td>
            <td class="self-test-time">{row.time}</td>
            <td>{row.detail}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

// What the write pass could not put back: each setting and the commands that put it back,
// and the whole backup put back in one go.
function LeftChangedBlock({ model, report }: { model: InfoModel; report: SelfTestReport }) {
  return (
    <div class="left-changed" role="alert">
      <h4>Left changed on the mouse</h4>
      <ul>
        {report.leftChanged.map((left, i) => (
          <li key={i}>
            <p>{left.what}</p>
            <pre class="command-text">{left.fix}</pre>
          </li>
        ))}
      </ul>
      {report.backupPath !== null && (
        <div class="button-actions">
          <button
            type="button"
            class="primary-action"
            disabled={model.busy}
            onClick={() => void model.restoreBackup()}
          >
            Put everything back from the backup
          </button>
        </div>
      )}
    </div>
  );
}

function SelfTestResultView({ model, result }: { model: InfoModel; result: SelfTestResult }) {
  const { kind, report } = result;
  return (
    <div class="self-test-result">
      <p class={report.passed ? 'self-test-summary' : 'self-test-summary attention'}>
        {selfTestSummary(kind, report)}
      </p>
      {report.leftChanged.length > 0 && <LeftChangedBlock model={model} report={report} />}
      {report.backupPath !== null && (
        <div class="self-test-backup">
          <span>Backup</span>
          <code>{report.backupPath}</code>
          {report.restoreCommand !== null && (
            <>
              <span>Put it back with</span>
              <pre class="command-text">{report.restoreCommand}</pre>
            </>
          )}
        </div>
      )}
      <SelfTestTable kind={kind} report={report} />
    </div>
  );
}

export function SelfTestPanel({ model }: { model: InfoModel }) {
  const busy = model.busy;
  const armed = model.writeConfirm.armed.value;
  const running = model.running.value;
  const result = model.selfTest.value;
  return (
    <section class="panel wide self-test-panel" aria-labelledby="self-test-heading">
      <h3 id="self-test-heading">Self-test and diagnostics</h3>
      <p class="subtle">
        The self-test runs every read command once and shows what works on this mouse; nothing is
        written. The write test also changes each setting of profile direct, reads it back and puts
        it back, after saving a backup of everything it touches.
      </p>
      <div class="button-actions self-test-actions">
        <button
          type="button"
          class="secondary-action"
          disabled={busy}
          onClick={() => void model.runSelfTest()}
        >
          Self-test
        </button>
        <button
          type="button"
          class={armed ? 'secondary-action danger' : 'secondary-action'}
          disabled={busy}
          onClick={() => void model.writeTest()}
        >
          {armed ? 'Press again to change and restore every setting' : 'Write test'}
        </button>
      </div>
      <p class="subtle diagnostics-note">
        A diagnostics report is one text file to attach to a bug report: versions, the mouse's nodes
        and permissions, the setup checks, the read pass and the recent debug log. Nothing is sent
        anywhere.
      </p>
      <div class="diagnostics-actions">
        <button
          type="button"
          class="secondary-action"
          disabled={busy}
          onClick={() => void model.saveDiagnostics()}
        >
          Save diagnostics…
        </button>
        <label class="check-row">
          <input
            type="checkbox"
            checked={model.keepSerial.value}
            onChange={(e) => (model.keepSerial.value = e.currentTarget.checked)}
          />
          <span>Include the serial number</span>
        </label>
      </div>
      {running !== null && (
        <p class="self-test-running" role="status">
          {RUNNING_TEXT[running]}
        </p>
      )}
      {result !== null && <SelfTestResultView model={model} result={result} />}
    </section>
  );
}
