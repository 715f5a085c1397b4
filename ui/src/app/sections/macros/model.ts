// SPDX-License-Identifier: GPL-3.0-or-later
// The Macros section's state and flows: the macros stored in the mouse, one macro loaded,
// saved and deleted by ID, all macros exported and imported as one YAML document, the macro
// flash reset, and recording a macro from the keys and mouse buttons pressed.
import { computed, signal } from '@preact/signals';

import type { MacroDefinition, MacroOperationState } from '../../../bridge/records';
import { hex4 } from '../../formats/device_ids';
import {
  allMacrosToYaml,
  importedMacro,
  macroIdFromKey,
  macroToYaml,
  parseAllMacrosYaml,
  parseMacroYaml,
  parseTargetId,
} from '../../formats/macro_text';
import { yamlErrorText } from '../../formats/yaml_text';
import type { Cancel, PageModel } from '../../page_model';
import { TextFileActions } from '../../widgets/file_actions';
import { parseUnsignedDecimal } from '../../widgets/inputs';
import type { SelectOption } from '../../widgets/select';
import { TwoPress } from '../../widgets/two_press';
import type { Scope, SectionContext } from '../section';
import {
  DEFAULT_MERGE_BELOW_MS,
  MacroRecorder,
  MAX_DELAY_MS,
  type RecordedInput,
} from './recorder';

export const NO_MACRO_LABEL = 'No macro selected';

const idText = (id: number) => `0x${hex4(id)}`;

// A count with its noun: "1 event", "3 events".
export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

// Holding this key this long ends a recording from the keyboard, which cannot reach Stop
// while every key is recorded; a shorter press is recorded as usual.
export const STOP_KEY = 'Escape';
export const STOP_HOLD_MS = 1000;

// Recording a macro from the keys and mouse buttons pressed over the capture area. Stop, or
// holding Escape, hands the operations to `write`; leaving the section (disposing its
// scope) ends a recording without writing anything.
export class MacroRecording {
  readonly active = signal(false);
  // Events recorded since Record was pressed.
  readonly count = signal(0);
  readonly mergeBelowMs = signal(DEFAULT_MERGE_BELOW_MS);
  readonly withoutDelays = signal(false);
  private recorder: MacroRecorder | null = null;
  // Ends the recording unless Escape is released first.
  private cancelHold: Cancel | null = null;

  constructor(
    private readonly page: PageModel,
    private readonly write: (operations: MacroOperationState[]) => void,
    scope: Scope,
  ) {
    scope.onDispose(() => this.end());
  }

  start(): void {
    this.recorder = new MacroRecorder();
    this.count.value = 0;
    this.active.value = true;
  }

  // Records one input while recording; true when it became an operation (the capture
  // area then keeps the event from the page).
  capture(input: RecordedInput): boolean {
    const recorder = this.recorder;
    if (!recorder) return false;
    if (input.type === 'keyup' && input.code === STOP_KEY) this.endHold();
    if (!recorder.add(input)) return false;
    this.count.value = recorder.count;
    if (input.type === 'keydown' && input.code === STOP_KEY) {
      this.cancelHold = this.page.schedule(() => this.stopByHold(recorder), STOP_HOLD_MS);
    }
    return true;
  }

  private endHold(): void {
    this.cancelHold?.();
    this.cancelHold = null;
  }

  // Escape was held long enough: it was the way out, not part of the macro.
  private stopByHold(recorder: MacroRecorder): void {
    this.cancelHold = null;
    if (this.recorder !== recorder) return;
    recorder.withdrawHeld(STOP_KEY);
    this.stop();
  }

  // Ends the recording and writes what it holds; an empty recording leaves the text alone.
  stop(): void {
    const recorder = this.end();
    if (!recorder) return;
    const operations = recorder.operations({
      withDelays: !this.withoutDelays.peek(),
      mergeBelowMs: this.mergeBelowMs.peek(),
    });
    if (operations.length) this.write(operations);
    if (recorder.skipped) {
      this.page.setStatus(
        `Left out ${plural(recorder.skipped, 'key press', 'key presses')} without a HID key code.`,
      );
    }
  }

  // The threshold typed in its field: whole milliseconds up to the longest delay; other
  // text is not taken.
  setMergeBelow(text: string): void {
    const ms = parseUnsignedDecimal(text.trim());
    if (ms !== null && ms <= MAX_DELAY_MS) this.mergeBelowMs.value = ms;
  }

  private end(): MacroRecorder | null {
    this.endHold();
    const recorder = this.recorder;
    this.recorder = null;
    this.active.value = false;
    return recorder;
  }
}

export class MacroModel {
  readonly macros = signal<number[]>([]);
  // The ID chosen in "Select existing".
  readonly selected = signal<number | null>(null);
  readonly targetText = signal('');
  readonly target = computed(() => parseTargetId(this.targetText.value));
  readonly macroYaml = signal('');
  readonly allYaml = signal('');
  readonly files: TextFileActions;
  readonly recording: MacroRecording;
  // "Delete" and "Reset Flash" erase what the mouse holds: each asks for a second press
  // and stays armed until it succeeds, the other one is armed or the section is left;
  // "Delete" also disarms when another macro is chosen.
  readonly deleteConfirm: TwoPress;
  readonly resetConfirm: TwoPress;
  // The device's info block of the last loaded macro, written back with the next save.
  private macroInfoHex: string | undefined;

  constructor(private readonly ctx: SectionContext) {
    this.deleteConfirm = new TwoPress(ctx.scope);
    this.resetConfirm = new TwoPress(ctx.scope);
    this.files = new TextFileActions(ctx);
    this.recording = new MacroRecording(
      ctx.page,
      (operations) => (this.macroYaml.value = macroToYaml(operations)),
      ctx.scope,
    );
  }

  get busy(): boolean {
    return this.ctx.page.busy.value;
  }

  open() {
    return this.ctx.page.run({
      progress: 'Loading macros...',
      call: (flow) => flow.call('list_macros'),
      onOk: (ids) => this.setList(ids),
      success: 'Macros loaded.',
    });
  }

  // A selection the list no longer holds is dropped, so that Load and Delete never act on
  // an ID the selector does not show.
  private setList(ids: number[]): void {
    this.macros.value = ids;
    const selected = this.selected.peek();
    if (selected !== null && !ids.includes(selected)) this.setSelected(null);
  }

  private setSelected(id: number | null): void {
    if (id !== this.selected.peek()) this.deleteConfirm.disarm();
    this.selected.value = id;
  }

  options(): SelectOption[] {
    return [
      { value: '', label: NO_MACRO_LABEL },
      ...this.macros.value.map((id) => ({ value: String(id), label: idText(id) })),
    ];
  }

  select(value: string): void {
    this.setSelected(value === '' ? null : Number(value));
  }

  load() {
    const id = this.selected.value;
    if (id === null) {
      this.ctx.page.setStatus('Select a macro to load.');
      return;
    }
    return this.ctx.page.run({
      progress: `Loading macro ${idText(id)}...`,
      call: async (flow) => {
        const definition = await flow.call('get_macro_definition', { macroId: id });
        try {
          return { definition, text: macroToYaml(definition.operations) };
        } catch (reason) {
          return flow.fail(`Could not serialize macro: ${yamlErrorText(reason)}`);
        }
      },
      onOk: ({ definition, text }) => {
        this.macroYaml.value = text;
        this.targetText.value = idText(definition.macroId);
        this.macroInfoHex = definition.macroInfoHex;
      },
      success: 'Macro loaded.',
    });
  }

  // The first press arms the deletion of the selected macro, the press on "Confirm Delete"
  // deletes it. A failed deletion stays armed.
  remove() {
    const id = this.selected.value;
    if (id === null) {
      this.ctx.page.setStatus('Select a macro to delete.');
      return;
    }
    if (this.deleteConfirm.press() === 'armed') {
      this.resetConfirm.disarm();
      return;
    }
    return this.ctx.page.run({
      progress: `Deleting macro ${idText(id)}...`,
      call: (flow) => flow.call('delete_macro', { macroId: id }),
      onOk: (ids) => {
        this.setList(ids);
        this.setSelected(null);
        this.macroInfoHex = undefined;
      },
      success: 'Macro deleted.',
    });
  }

  save() {
    const id = this.target.value;
    if (id === null) {
      this.ctx.page.setStatus('Choose a target macro ID before saving.');
      return;
    }
    let operations;
    try {
      operations = parseMacroYaml(this.macroYaml.value);
    } catch (reason) {
      this.ctx.page.setStatus(`Could not parse macro YAML: ${yamlErrorText(reason)}`);
      return;
    }
    const definition: MacroDefinition = { macroId: id, operations };
    if (this.macroInfoHex !== undefined) definition.macroInfoHex = this.macroInfoHex;
    return this.ctx.page.run({
      progress: `Saving macro ${idText(id)}...`,
      call: (flow) => flow.call('set_macro_definition', { macroId: id, definition }),
      onOk: (ids) => this.setList(ids),
      success: 'Macro saved.',
    });
  }

  exportAll() {
    return this.ctx.page.run({
      progress: 'Exporting all macros...',
      call: async (flow) => {
        const definitions: MacroDefinition[] = [];
        for (const macroId of this.macros.peek()) {
          definitions.push(await flow.call('get_macro_definition', { macroId }));
        }
        try {
          return allMacrosToYaml(definitions);
        } catch (reason) {
          return flow.fail(`Could not serialize macros: ${yamlErrorText(reason)}`);
        }
      },
      onOk: (text) => (this.allYaml.value = text),
      success: 'All macros exported.',
    });
  }

  importAll() {
    let entries;
    try {
      entries = parseAllMacrosYaml(this.allYaml.value);
    } catch (reason) {
      this.ctx.page.setStatus(`Could not parse all-macros YAML: ${yamlErrorText(reason)}`);
      return;
    }
    // The entries that name a macro, in import order: a failure says which were written.
    const ids = entries.flatMap((entry) => {
      const id = macroIdFromKey(entry.key);
      return id === null ? [] : [id];
    });
    return this.ctx.page.run({
      progress: 'Importing all macros...',
      call: async (flow) => {
        let done = 0;
        const stopped = (error: string) => {
          const list = (part: number[]) => (part.length ? part.map(idText).join(', ') : 'none');
          const rest = ids.slice(done + 1);
          return flow.fail(
            `${error} (stopped at macro ${idText(ids[done] ?? 0)}; imported before it: ` +
              `${list(ids.slice(0, done))}${rest.length ? `; not imported: ${list(rest)}` : ''})`,
          );
        };
        for (const entry of entries) {
          let macro;
          try {
            macro = importedMacro(entry);
          } catch (reason) {
            return stopped(yamlErrorText(reason));
          }
          if (!macro) continue;
          // Each answer is the list as the device now holds it: kept even if a later
          // entry fails.
          const answer = await this.ctx.page.call('set_macro_definition', {
            macroId: macro.macroId,
            definition: { macroId: macro.macroId, operations: macro.operations },
          });
          if (!answer.ok) return stopped(answer.error);
          this.setList(answer.value);
          done += 1;
        }
        return flow.call('list_macros');
      },
      onOk: (ids) => this.setList(ids),
      success: 'All macros imported.',
    });
  }

  // The first press arms the erase of every macro on the mouse, the press on "Confirm
  // Reset Flash" erases them. A failed reset stays armed.
  resetFlash() {
    if (this.resetConfirm.press() === 'armed') {
      this.deleteConfirm.disarm();
      return;
    }
    return this.ctx.page.run({
      progress: 'Resetting macro flash...',
      call: (flow) => flow.call('reset_macro_flash'),
      onOk: (ids) => {
        this.resetConfirm.disarm();
        this.setList(ids);
        this.setSelected(null);
        this.macroInfoHex = undefined;
      },
      success: 'Macro flash reset completed.',
    });
  }
}
