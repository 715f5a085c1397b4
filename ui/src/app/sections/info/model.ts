// SPDX-License-Identifier: GPL-3.0-or-later
// The Info section's state and flows: the info state with the battery polled into it, the
// flash reset, one raw report, and the debug log, which work quietly (no busy flag, no
// status messages; failures leave what is shown as it was, a raw report's failure shows in
// its Response field); and the self-test and the diagnostics report, which take the page's
// busy flag and say how they went, as any long operation does.
import { signal } from '@preact/signals';

import type {
  DebugLogEntry,
  DeviceState,
  InfoState,
  SelfTestReport,
} from '../../../bridge/records';
import type { Flow } from '../../page_model';
import { TextFileActions } from '../../widgets/file_actions';
import { TwoPress } from '../../widgets/two_press';
import type { SectionContext } from '../section';
import { DesktopModel } from './desktop';
import { formatReply, parseArgumentBytes, parseRawCommand } from './rules';
import {
  PROGRESS_TEXT,
  selfTestSummary,
  WRITE_CONFIRM_MS,
  type InfoRun,
  type SelfTestKind,
} from './selftest';

export const BATTERY_POLL_MS = 30_000;

// The battery poll's interval. Under WebDriver (only the automation build can be driven) a
// test may shorten it by setting `window.__tavrikTestBatteryPollMs` before the section opens,
// so that it need not wait half a minute for a poll.
export function batteryPollMs(): number {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return BATTERY_POLL_MS;
  const ms = (globalThis as { __tavrikTestBatteryPollMs?: unknown }).__tavrikTestBatteryPollMs;
  return typeof ms === 'number' && Number.isFinite(ms) && ms >= 100 ? ms : BATTERY_POLL_MS;
}
export const INITIAL_RAW_COMMAND = '0x0082';

// The last self-test run and which kind it was.
export interface SelfTestResult {
  kind: SelfTestKind;
  report: SelfTestReport;
}

export class InfoModel {
  readonly info = signal<InfoState | null>(null);
  // "Reset Flash" stays armed until a reset succeeds or the section is left.
  readonly resetConfirm: TwoPress;
  // "Write test" disarms on its own after a few seconds.
  readonly writeConfirm: TwoPress;
  readonly commandText = signal(INITIAL_RAW_COMMAND);
  readonly argumentText = signal('');
  readonly responseText = signal('');
  readonly log = signal<DebugLogEntry[]>([]);
  readonly selfTest = signal<SelfTestResult | null>(null);
  // What runs now, for the section to say so.
  readonly running = signal<InfoRun | null>(null);
  // Whether the diagnostics report keeps the mouse's serial number.
  readonly keepSerial = signal(false);
  readonly files: TextFileActions;
  // The panel "tavrik on this desktop".
  readonly desktop: DesktopModel;

  constructor(private readonly ctx: SectionContext) {
    this.desktop = new DesktopModel(ctx.page);
    ctx.scope.every(batteryPollMs(), () => void this.pollBattery());
    this.resetConfirm = new TwoPress(ctx.scope);
    this.writeConfirm = new TwoPress(ctx.scope, WRITE_CONFIRM_MS);
    this.files = new TextFileActions(ctx);
  }

  get resetArmed() {
    return this.resetConfirm.armed;
  }

  get busy(): boolean {
    return this.ctx.page.busy.value;
  }

  get device(): DeviceState {
    return this.ctx.device;
  }

  open() {
    return Promise.all([this.loadInfo(), this.refreshLog(), this.desktop.load()]);
  }

  async loadInfo(): Promise<void> {
    const result = await this.ctx.page.run({
      quiet: true,
      call: (flow) => flow.call('get_info_state'),
    });
    if (result.ok) this.info.value = result.value;
  }

  // Copies the battery figures into the info state held; storage figures are not reloaded.
  async pollBattery(): Promise<void> {
    const result = await this.ctx.page.run({
      quiet: true,
      call: (flow) => flow.call('get_battery_state'),
    });
    const info = this.info.peek();
    if (!result.ok || !info) return;
    this.info.value = {
      ...info,
      batteryPercent: result.value.percent,
      batteryCharging: result.value.charging,
    };
  }

  // The first press arms the reset; the press on "Confirm Reset Flash" erases the macro
  // flash. A failed reset stays armed.
  async resetFlash(): Promise<void> {
    if (this.resetConfirm.press() === 'armed') return;
    const result = await this.ctx.page.run({
      quiet: true,
      call: (flow) => flow.call('reset_flash'),
    });
    if (!result.ok) return;
    this.info.value = result.value;
    this.resetConfirm.disarm();
  }

  // The read pass: every read command once. Nothing is written.
  runSelfTest(): Promise<void> {
    return this.runSelfTestKind('read', (flow) => flow.call('run_self_test', { write: false }));
  }

  // The first press arms the write test; the second runs it: a backup of everything it
  // touches, then each setting of profile direct changed, read back and put back.
  async writeTest(): Promise<void> {
    if (this.writeConfirm.press() === 'armed') return;
    this.writeConfirm.disarm();
    await this.runSelfTestKind('write', (flow) => flow.call('run_self_test', { write: true }));
  }

  // Puts back everything the last write pass's backup holds.
  async restoreBackup(): Promise<void> {
    const path = this.selfTest.peek()?.report.backupPath;
    if (!path) return;
    await this.runSelfTestKind('restore', (flow) =>
      flow.call('restore_self_test_backup', { path }),
    );
  }

  private async runSelfTestKind(
    kind: SelfTestKind,
    call: (flow: Flow) => Promise<SelfTestReport>,
  ): Promise<void> {
    this.running.value = kind;
    try {
      await this.ctx.page.run({
        progress: PROGRESS_TEXT[kind],
        call,
        onOk: (report) => (this.selfTest.value = { kind, report }),
        success: (report) => selfTestSummary(kind, report),
      });
    } finally {
      this.running.value = null;
    }
  }

  // Gathers the diagnostics report and saves it where the user picks. The app adds its own
  // lines (the toolkit versions) to the report; the page has none to add.
  async saveDiagnostics(): Promise<void> {
    this.running.value = 'diagnostics';
    let result;
    try {
      result = await this.ctx.page.run({
        progress: PROGRESS_TEXT.diagnostics,
        call: (flow) =>
          flow.call('get_diagnostics', { keepSerial: this.keepSerial.peek(), extraLines: [] }),
      });
    } finally {
      this.running.value = null;
    }
    if (result.ok) await this.files.save(result.value.fileName, result.value.text);
  }

  async send(): Promise<void> {
    const command = parseRawCommand(this.commandText.peek());
    if (command === null) {
      this.responseText.value = 'Invalid command';
      return;
    }
    const args = parseArgumentBytes(this.argumentText.peek());
    const result = await this.ctx.page.run({
      quiet: true,
      call: (flow) => flow.call('send_raw_command', { command, args }),
    });
    this.responseText.value = result.ok ? formatReply(result.value) : result.error;
  }

  async refreshLog(): Promise<void> {
    const result = await this.ctx.page.run({
      quiet: true,
      call: (flow) => flow.call('get_debug_logs'),
    });
    if (result.ok) this.log.value = result.value;
  }

  async clearLog(): Promise<void> {
    await this.ctx.page.run({ quiet: true, call: (flow) => flow.call('clear_debug_logs') });
    await this.refreshLog();
  }
}
