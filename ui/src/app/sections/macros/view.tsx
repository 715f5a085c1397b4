// The Macros section: the macros stored in the mouse, one macro edited as YAML and saved
// under a chosen ID, all macros exported and imported as one YAML document, and the macro
// flash reset. Macros belong to the device, not to a profile.
import { computed, signal } from '@preact/signals';
import { useId, useRef } from 'preact/hooks';

import type { MacroDefinition, MacroOperationState } from '../../../bridge/records';
import { hex4 } from '../../formats/device_ids';
import { parseUnsignedDecimal } from '../../widgets/inputs';
import type { Cancel, PageModel } from '../../page_model';
import {
  DEFAULT_MERGE_BELOW_MS,
  MacroRecorder,
  MAX_DELAY_MS,
  type RecordedInput,
} from './recorder';
import {
  allMacrosToYaml,
  importedMacro,
  macroToYaml,
  parseAllMacrosYaml,
  parseMacroYaml,
  parseTargetId,
} from '../../formats/macro_text';
import { NumberField } from '../../widgets/number_field';
import { defineSection, type Scope, type SectionContext } from '../section';
import { AppSelect, type SelectOption } from '../../widgets/select';
import { FileButtons, TextFileActions } from '../../widgets/file_actions';
import { yamlErrorText } from '../../formats/yaml_text';

export const NO_MACRO_LABEL = 'No macro selected';
export const MACROS_FILE_NAME = 'tavrik-macros.yaml';

export const MACRO_EXAMPLE = `[
  [mouse_button, {button: LEFT}],
  [delay, {value: 100}],
  [mouse_button, {button: NONE}],
  [keyboard, {key: 4, is_up: false}],
  [delay, {value: 200}],
  [keyboard, {key: 4, is_up: true}]
]`;

const idText = (id: number) => `0x${hex4(id)}`;

export const CAPTURE_IDLE_TEXT = 'Press Record, then type keys and click mouse buttons here.';
export const CAPTURE_RECORDING_TEXT =
  'Keys count while this area has focus. Hold Escape for a second, or press Stop, to finish.';

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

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
  // The device's info block of the last loaded macro, written back with the next save.
  private macroInfoHex: string | undefined;

  constructor(private readonly ctx: SectionContext) {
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
    if (selected !== null && !ids.includes(selected)) this.selected.value = null;
  }

  options(): SelectOption[] {
    return [
      { value: '', label: NO_MACRO_LABEL },
      ...this.macros.value.map((id) => ({ value: String(id), label: idText(id) })),
    ];
  }

  select(value: string): void {
    this.selected.value = value === '' ? null : Number(value);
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

  remove() {
    const id = this.selected.value;
    if (id === null) {
      this.ctx.page.setStatus('Select a macro to delete.');
      return;
    }
    return this.ctx.page.run({
      progress: `Deleting macro ${idText(id)}...`,
      call: (flow) => flow.call('delete_macro', { macroId: id }),
      onOk: (ids) => {
        this.setList(ids);
        this.selected.value = null;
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
    return this.ctx.page.run({
      progress: 'Importing all macros...',
      call: async (flow) => {
        for (const entry of entries) {
          let macro;
          try {
            macro = importedMacro(entry);
          } catch (reason) {
            return flow.fail(yamlErrorText(reason));
          }
          if (!macro) continue;
          // Each answer is the list as the device now holds it: kept even if a later
          // entry fails.
          this.setList(
            await flow.call('set_macro_definition', {
              macroId: macro.macroId,
              definition: { macroId: macro.macroId, operations: macro.operations },
            }),
          );
        }
        return flow.call('list_macros');
      },
      onOk: (ids) => this.setList(ids),
      success: 'All macros imported.',
    });
  }

  resetFlash() {
    return this.ctx.page.run({
      progress: 'Resetting macro flash...',
      call: (flow) => flow.call('reset_macro_flash'),
      onOk: (ids) => {
        this.setList(ids);
        this.selected.value = null;
        this.macroInfoHex = undefined;
      },
      success: 'Macro flash reset completed.',
    });
  }
}

// The Record/Stop button with the delay settings, and the capture area: while recording,
// the keys pressed with it focused and the mouse buttons pressed over it are recorded and
// kept from the page (Escape and Tab included); Stop, or Escape held for a second, ends a
// recording.
function MacroRecorderControls({ recording }: { recording: MacroRecording }) {
  const area = useRef<HTMLDivElement>(null);
  const hintId = useId();
  const active = recording.active.value;
  const count = recording.count.value;
  const withoutDelays = recording.withoutDelays.value;

  const keyEvent = (type: 'keydown' | 'keyup') => (event: KeyboardEvent) => {
    if (!recording.active.peek()) return;
    event.preventDefault();
    event.stopPropagation();
    recording.capture({ type, code: event.code, repeat: event.repeat, time: event.timeStamp });
  };
  const mouseEvent = (type: 'mousedown' | 'mouseup') => (event: MouseEvent) => {
    if (!recording.active.peek()) return;
    // No text selection, context menu or back/forward navigation while recording; the area
    // keeps the keyboard focus.
    event.preventDefault();
    area.current?.focus();
    recording.capture({ type, button: event.button, time: event.timeStamp });
  };
  const suppress = (event: Event) => {
    if (recording.active.peek()) event.preventDefault();
  };

  return (
    <div class="macro-recorder">
      <div class="macro-toolbar">
        <button
          type="button"
          class={`secondary-action macro-record${active ? ' recording' : ''}`}
          onClick={() => {
            if (active) {
              recording.stop();
            } else {
              recording.start();
              area.current?.focus();
            }
          }}
        >
          {active ? 'Stop' : 'Record'}
        </button>
        <label class="field inline-field compact">
          <span>Merge delays below (ms)</span>
          <NumberField
            value={recording.mergeBelowMs.value}
            min={0}
            max={MAX_DELAY_MS}
            disabled={withoutDelays}
            onCommit={(text) => recording.setMergeBelow(text)}
          />
        </label>
        <label class="check-row">
          <input
            type="checkbox"
            checked={withoutDelays}
            onChange={(e) => (recording.withoutDelays.value = e.currentTarget.checked)}
          />
          <span>Record without delays</span>
        </label>
      </div>
      <div
        ref={area}
        class={`macro-capture${active ? ' recording' : ''}`}
        tabIndex={0}
        role="group"
        aria-label="Macro capture area"
        aria-describedby={hintId}
        onKeyDown={keyEvent('keydown')}
        onKeyUp={keyEvent('keyup')}
        onMouseDown={mouseEvent('mousedown')}
        onMouseUp={mouseEvent('mouseup')}
        onContextMenu={suppress}
        onAuxClick={suppress}
      >
        {active ? (
          <>
            <span class="macro-capture-state" role="status">
              Recording
            </span>
            <span class="macro-capture-count">{plural(count, 'event', 'events')}</span>
            <span class="macro-capture-hint" id={hintId}>
              {CAPTURE_RECORDING_TEXT}
            </span>
          </>
        ) : (
          <span class="macro-capture-hint" id={hintId}>
            {CAPTURE_IDLE_TEXT}
          </span>
        )}
      </div>
    </div>
  );
}

function MacroView({ model }: { model: MacroModel }) {
  const busy = model.busy;
  const recording = model.recording.active.value;
  return (
    <div class="panel-grid">
      <section class="panel wide">
        <h3>Macros</h3>
        <h4>Edit Individual Macros</h4>
        <div class="macro-toolbar">
          <AppSelect
            label="Select existing"
            value={model.selected.value === null ? '' : String(model.selected.value)}
            options={model.options()}
            onChange={(value) => model.select(value)}
          />
          <button
            type="button"
            class="secondary-action"
            disabled={busy || recording}
            onClick={() => void model.load()}
          >
            Load
          </button>
          <button
            type="button"
            class="secondary-action danger"
            disabled={busy}
            onClick={() => void model.remove()}
          >
            Delete
          </button>
        </div>
        <MacroRecorderControls recording={model.recording} />
        <label class="field">
          <span>Macro YAML</span>
          <textarea
            class="macro-yaml"
            spellcheck={false}
            value={model.macroYaml.value}
            onInput={(e) => (model.macroYaml.value = e.currentTarget.value)}
          />
        </label>
        <div class="macro-toolbar">
          <button
            type="button"
            class="primary-action"
            disabled={busy || recording}
            onClick={() => void model.save()}
          >
            Save as ID
          </button>
          <label class="field inline-field compact">
            <span>Target ID</span>
            <input
              type="text"
              placeholder="0x0001"
              spellcheck={false}
              value={model.targetText.value}
              onInput={(e) => (model.targetText.value = e.currentTarget.value)}
            />
          </label>
        </div>
        <h4>Export or Import All</h4>
        <label class="field">
          <span>All macros YAML</span>
          <textarea
            class="macro-yaml"
            spellcheck={false}
            value={model.allYaml.value}
            onInput={(e) => (model.allYaml.value = e.currentTarget.value)}
          />
        </label>
        <div class="button-actions">
          <button
            type="button"
            class="secondary-action"
            disabled={busy}
            onClick={() => void model.exportAll()}
          >
            Export All
          </button>
          <button
            type="button"
            class="secondary-action"
            disabled={busy}
            onClick={() => void model.importAll()}
          >
            Import All
          </button>
          <button
            type="button"
            class="secondary-action danger"
            disabled={busy}
            onClick={() => void model.resetFlash()}
          >
            Reset Flash
          </button>
          <FileButtons
            actions={model.files}
            suggestedName={MACROS_FILE_NAME}
            text={model.allYaml.value}
            onOpened={(text) => (model.allYaml.value = text)}
          />
        </div>
      </section>
      <section class="panel wide macro-help">
        <p>
          A macro consists of multiple operations. It is represented as a YAML list in the textarea
          above.
        </p>
        <p>
          Each list item is a pair: [category, payload]. Object-style entries are still accepted on
          import.
        </p>
        <p>
          Mouse button operations use flags like LEFT, RIGHT, MIDDLE, BACKWARD, and FORWARD. A click
          is usually press, delay, then NONE.
        </p>
        <p>
          Keyboard operations use HID key codes. System and consumer operations follow the
          reverse-engineered protocol values.
        </p>
        <p>Example operations:</p>
        {/* Focusable, so that the keyboard can scroll a wide example on a narrow screen. */}
        <pre tabIndex={0} aria-label="Example operations">
          {MACRO_EXAMPLE}
        </pre>
      </section>
    </div>
  );
}

export const macroSection = defineSection((ctx) => new MacroModel(ctx), MacroView);
