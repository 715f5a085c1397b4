// The Macros section: the macros stored in the mouse, one macro edited as YAML and saved
// under a chosen ID, all macros exported and imported as one YAML document, and the macro
// flash reset. Macros belong to the device, not to a profile.
import { computed, signal } from '@preact/signals';

import type { MacroDefinition } from './helpers/data';
import { hex4 } from './helpers/formatting';
import {
  allMacrosToYaml,
  importedMacro,
  macroToYaml,
  parseAllMacrosYaml,
  parseMacroYaml,
  parseTargetId,
} from './macro_text';
import { defineSection, type SectionContext } from './section';
import { AppSelect, type SelectOption } from './select';
import { FileButtons, TextFileActions } from './text_files';
import { yamlErrorText } from './yaml_text';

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

export class MacroModel {
  readonly macros = signal<number[]>([]);
  // The ID chosen in "Select existing".
  readonly selected = signal<number | null>(null);
  readonly targetText = signal('');
  readonly target = computed(() => parseTargetId(this.targetText.value));
  readonly macroYaml = signal('');
  readonly allYaml = signal('');
  readonly files: TextFileActions;
  // The device's info block of the last loaded macro, written back with the next save.
  private macroInfoHex: string | undefined;

  constructor(private readonly ctx: SectionContext) {
    this.files = new TextFileActions(ctx);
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

function MacroView({ model }: { model: MacroModel }) {
  const busy = model.busy;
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
            disabled={busy}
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
            disabled={busy}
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
