// SPDX-License-Identifier: GPL-3.0-or-later
// The Basic section's state and flows: the writes of the wheel, polling and DPI stage
// controls, one stage edit at a time.
import { signal } from '@preact/signals';

import type { BasicSettings } from '../../../bridge/records';
import type { SectionContext } from '../section';
import { activateStage, addStage, deleteStage, editAxis, editDpi, type StageTable } from './rules';

export class BasicModel {
  readonly basic: BasicSettings;
  // A stage write is on its way. The stage controls are insensitive meanwhile: every stage
  // edit is made on the table shown, and a second edit made before the first one's answer
  // would send that table without the first edit (a DPI value committed by leaving its
  // field for the add card, say), or repeat it on a table that has moved on.
  readonly stageWriting = signal(false);
  // Counts finished writes: a failed one re-renders the view, so controls that the user
  // changed show the stored values again.
  readonly settled = signal(0);

  constructor(private readonly ctx: SectionContext) {
    this.basic = ctx.device.basic;
  }

  private get profile(): string {
    return this.ctx.selectedProfile.peek();
  }

  private settle<T>(write: Promise<T>): Promise<T> {
    return write.finally(() => {
      this.settled.value += 1;
    });
  }

  setWheelFreespin(freespin: boolean) {
    const mode = freespin ? 'freespin' : 'tactile';
    return this.settle(
      this.ctx.page.writeSetting('set_scroll_mode', { profile: this.profile, mode }),
    );
  }

  setAcceleration(enabled: boolean) {
    return this.settle(
      this.ctx.page.writeSetting('set_scroll_acceleration', { profile: this.profile, enabled }),
    );
  }

  setSmartReel(enabled: boolean) {
    return this.settle(
      this.ctx.page.writeSetting('set_scroll_smart_reel', { profile: this.profile, enabled }),
    );
  }

  setPollingRate(pollingRateMs: number) {
    return this.settle(
      this.ctx.page.writeSetting('set_polling_rate', { profile: this.profile, pollingRateMs }),
    );
  }

  // Sends one stage edit of the table shown; nothing while another is on its way.
  private async writeStages(table: StageTable | null): Promise<void> {
    if (!table || this.stageWriting.peek()) return;
    this.stageWriting.value = true;
    try {
      await this.ctx.page.writeSetting('set_dpi_stages', { profile: this.profile, ...table });
    } finally {
      this.stageWriting.value = false;
      this.settled.value += 1;
    }
  }

  commitDpi(stage: number, text: string) {
    return this.writeStages(editDpi(this.basic, stage, text));
  }

  commitAxis(stage: number, axis: 0 | 1, text: string) {
    return this.writeStages(editAxis(this.basic, stage, axis, text));
  }

  activate(stage: number) {
    return this.writeStages(activateStage(this.basic, stage));
  }

  add() {
    return this.writeStages(addStage(this.basic));
  }

  remove(stage: number) {
    return this.writeStages(deleteStage(this.basic, stage));
  }
}
