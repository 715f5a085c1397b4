// SPDX-License-Identifier: GPL-3.0-or-later
// Backing up the whole mouse to a file and restoring one: the flows behind the Profiles
// section's "Back up the whole mouse…" and "Restore…". A restore reads the file, compares
// it with the mouse, shows the plan and writes it on a second press.
import { signal } from '@preact/signals';

import type { Flow } from '../../page_model';
import type { SectionContext } from '../../section_build';
import { TextFileActions } from '../../widgets/file_actions';
import { TwoPress } from '../../widgets/two_press';
import {
  BACKUP_VERSION,
  backupFileName,
  backupModelName,
  backupToYaml,
  checkBackupModel,
  describePlan,
  macroPairs,
  normalizedBundle,
  planRestore,
  readBackup,
  restoreStoppedText,
  sensorOf,
  type MouseBackup,
  type RestorePlan,
} from './backup_rules';
import { PROFILE_KEYS } from './model';

export interface PendingRestore {
  fileName: string;
  backup: MouseBackup;
  plan: RestorePlan;
  lines: string[];
}

// The whole mouse as a backup document, read through the commands, and what could not be
// read into it (the document is whole all the same).
export async function takeBackup(
  flow: Pick<Flow, 'call'>,
): Promise<{ backup: MouseBackup; warnings: string[] }> {
  const warnings: string[] = [];
  const state = await flow.call('refresh_device_state', { profile: 'direct' });
  const profiles: MouseBackup['profiles'] = [];
  for (const slot of PROFILE_KEYS) {
    if (!state.profiles.includes(slot)) continue;
    const bundle = await flow.call('export_profile_config', { profile: slot });
    for (const m of bundle.buttonMappings) {
      const payload = m.payload;
      if (typeof payload === 'object' && payload !== null && 'read_error' in payload) {
        warnings.push(
          `Button ${m.button}${m.hypershift ? ' (hypershift)' : ''} of profile ${slot} could not be read; a restore leaves it as the mouse has it`,
        );
      }
    }
    profiles.push([slot, normalizedBundle(bundle, slot)]);
  }
  const macros: MouseBackup['macros'] = [];
  const macroInfo: MouseBackup['macroInfo'] = [];
  for (const id of await flow.call('list_macros')) {
    const definition = await flow.call('get_macro_definition', { macroId: id });
    macros.push([String(id), macroPairs(definition.operations)]);
    const info = definition.macroInfoHex ?? null;
    if (info === null) {
      warnings.push(
        `The information block of macro ${id} could not be read; the backup holds its steps only`,
      );
    } else if (info !== '') {
      macroInfo.push([String(id), info]);
    }
  }
  const sensor = sensorOf(await flow.call('get_sensor_state'));
  const byText = ([a]: [string, unknown], [b]: [string, unknown]) => (a < b ? -1 : a > b ? 1 : 0);
  return {
    backup: {
      version: BACKUP_VERSION,
      model: backupModelName(state.device.supportedName),
      profiles,
      macros: macros.sort(byText),
      macroInfo: macroInfo.sort(byText),
      sensor,
    },
    warnings,
  };
}

export class BackupModel {
  readonly pending = signal<PendingRestore | null>(null);
  readonly confirm: TwoPress;
  readonly files: TextFileActions;

  constructor(
    private readonly ctx: SectionContext,
    private readonly now: () => Date = () => new Date(),
  ) {
    this.files = new TextFileActions(ctx);
    this.confirm = new TwoPress(ctx.scope);
  }

  get busy(): boolean {
    return this.ctx.page.busy.value;
  }

  // Reads the whole mouse, then asks where to save it.
  async backUp(): Promise<void> {
    this.cancel();
    const taken = await this.ctx.page.run({
      progress: 'Reading the whole mouse...',
      call: async (flow) => {
        const { backup, warnings } = await takeBackup(flow);
        return { text: backupToYaml(backup), model: backup.model, warnings };
      },
    });
    if (!taken.ok) return;
    const { text, model, warnings } = taken.value;
    await this.files.save(backupFileName(model, this.now()), text);
    if (warnings.length > 0) this.ctx.page.setStatus(warnings.join(' '));
  }

  // Asks for a backup file, reads it whole and compares it with the mouse: the plan is
  // shown, nothing is written yet.
  async chooseRestore(): Promise<void> {
    this.cancel();
    const opened = await this.files.openFile();
    if (!opened) return;
    let backup: MouseBackup;
    try {
      backup = readBackup(opened.text);
    } catch (reason) {
      const error = reason instanceof Error ? reason.message : String(reason);
      this.ctx.page.setStatus(`Cannot restore ${opened.name}: ${error}; nothing was restored`);
      return;
    }
    await this.ctx.page.run({
      progress: 'Comparing the backup with the mouse...',
      call: async (flow) => {
        const { backup: mouse } = await takeBackup(flow);
        try {
          checkBackupModel(backup, mouse.model);
        } catch (reason) {
          return flow.fail(
            `Cannot restore ${opened.name}: ${(reason as Error).message}; nothing was restored`,
          );
        }
        return planRestore(backup, mouse);
      },
      onOk: (plan) => {
        this.pending.value = { fileName: opened.name, backup, plan, lines: describePlan(plan) };
      },
      success: (plan) =>
        plan.steps.length === 0
          ? 'The mouse already holds everything in the backup; nothing to restore.'
          : 'Check the changes, then press Restore.',
    });
  }

  // The first press arms, the second writes the plan. Whatever the outcome, the device
  // state is read again before the result shows, since slots may have been created.
  async restore(): Promise<void> {
    const pending = this.pending.peek();
    if (!pending || pending.plan.steps.length === 0) return;
    if (this.confirm.press() === 'armed') return;
    const { plan, backup } = pending;
    const profile = this.ctx.selectedProfile.peek();
    const result = await this.ctx.page.run({
      progress: 'Restoring the backup...',
      call: async (flow) => {
        let stopped: string | null = null;
        steps: for (const [i, step] of plan.steps.entries()) {
          for (const one of step.calls) {
            const done = await this.ctx.page.call(one.name, one.args as never);
            if (!done.ok) {
              stopped = restoreStoppedText(plan, i, done.error);
              break steps;
            }
          }
        }
        if (stopped === null) {
          // What the mouse reads back is what counts.
          const { backup: after } = await takeBackup(flow);
          const left = planRestore(backup, after).steps.map((s) => s.what);
          if (left.length > 0) {
            stopped = `Written, but the mouse reads back differently for: ${left.join(', ')}`;
          }
        }
        const state = await this.ctx.page.call('refresh_device_state', { profile });
        if (state.ok) this.ctx.page.replaceDeviceState(state.value);
        if (stopped !== null) return flow.fail(stopped);
      },
      success: 'Backup restored; the mouse now holds what the backup holds.',
    });
    if (!result.ok) this.cancel();
  }

  cancel(): void {
    this.confirm.disarm();
    this.pending.value = null;
  }
}
