// The Info section's state and flows: the info state with the battery polled into it, the
// flash reset, one raw report, and the debug log. It works quietly: no busy flag, no status
// messages; failures leave what is shown as it was (a raw report's failure shows in its
// Response field).
import { signal } from '@preact/signals';

import type { DebugLogEntry, DeviceState, InfoState } from '../../../bridge/records';
import type { SectionContext } from '../section';
import { formatReply, parseArgumentBytes, parseRawCommand } from './rules';

export const BATTERY_POLL_MS = 30_000;
export const INITIAL_RAW_COMMAND = '0x0082';

export class InfoModel {
  readonly info = signal<InfoState | null>(null);
  readonly resetArmed = signal(false);
  readonly commandText = signal(INITIAL_RAW_COMMAND);
  readonly argumentText = signal('');
  readonly responseText = signal('');
  readonly log = signal<DebugLogEntry[]>([]);

  constructor(private readonly ctx: SectionContext) {
    ctx.scope.every(BATTERY_POLL_MS, () => void this.pollBattery());
  }

  get device(): DeviceState {
    return this.ctx.device;
  }

  open() {
    return Promise.all([this.loadInfo(), this.refreshLog()]);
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
    if (!this.resetArmed.peek()) {
      this.resetArmed.value = true;
      return;
    }
    const result = await this.ctx.page.run({
      quiet: true,
      call: (flow) => flow.call('reset_flash'),
    });
    if (!result.ok) return;
    this.info.value = result.value;
    this.resetArmed.value = false;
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
