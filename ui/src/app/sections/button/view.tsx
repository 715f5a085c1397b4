// SPDX-License-Identifier: GPL-3.0-or-later
// The Button section: the 3D view and the list of assignable buttons, the layer switch, the
// category grid, the selected button's action editor, and "Apply Mapping" / "Reload".
import type { ComponentType } from 'preact';

import type { ButtonMappingState } from '../../../bridge/records';
import { MOUSE_VIEWER, MouseView } from '../../mouse3d/viewer';
import { defineSection } from '../section';
import { ASSIGNABLE_BUTTONS, buttonLabel, CATEGORIES } from './actions';
import { KeyboardEditor, MacroEditor, MouseEditor, type EditorProps } from './editor_primary';
import {
  ConsumerEditor,
  CustomEditor,
  DpiSwitchEditor,
  ProfileSwitchEditor,
  SystemEditor,
  ToggleEditor,
} from './editor_secondary';
import { ButtonModel, NOT_LOADED, ROW_LOADING } from './model';
import { payloadObject } from './payload';

const EDITORS = new Map<string, ComponentType<EditorProps>>([
  ['mouse', MouseEditor],
  ['keyboard', KeyboardEditor],
  ['macro', MacroEditor],
  ['dpi_switch', DpiSwitchEditor],
  ['profile_switch', ProfileSwitchEditor],
  ['system', SystemEditor],
  ['consumer', ConsumerEditor],
  ['hypershift_toggle', ToggleEditor],
  ['scroll_mode_toggle', ToggleEditor],
  ['custom', CustomEditor],
]);

function ActionEditor({
  mapping,
  onChange,
}: {
  mapping: ButtonMappingState;
  onChange: EditorProps['onChange'];
}) {
  if (mapping.category === 'disabled') {
    return <p class="subtle">The selected button will not emit any function.</p>;
  }
  const Editor = EDITORS.get(mapping.category);
  if (!Editor) return <p class="subtle">Unknown mapping category.</p>;
  return <Editor payload={payloadObject(mapping.payload)} onChange={onChange} />;
}

function ButtonList({ model }: { model: ButtonModel }) {
  const selected = model.selected.value;
  return (
    <div class="mouse-button-list" role="group" aria-label="Assignable mouse buttons">
      {ASSIGNABLE_BUTTONS.map(({ value, label }) => {
        const status = model.rowText(value);
        const summary = model.rowSummary(value);
        return (
          <button
            type="button"
            key={value}
            class={value === selected ? 'mouse-button-row active' : 'mouse-button-row'}
            aria-pressed={value === selected ? 'true' : 'false'}
            onClick={() => void model.select(value)}
          >
            <span>{label}</span>
            <span class="mouse-button-action">
              <strong class={model.loaded.value[value] ? undefined : 'not-loaded'}>{status}</strong>
              {summary && <small>{summary}</small>}
            </span>
          </button>
        );
      })}
    </div>
  );
}

function ButtonView({ model }: { model: ButtonModel }) {
  const selected = model.selected.value;
  const working = model.working.value;
  const label = buttonLabel(selected);
  let editor;
  if (working) {
    editor = (
      <ActionEditor
        key={model.workingVersion.value}
        mapping={working}
        onChange={(payload) => model.edit(payload)}
      />
    );
  } else if (model.selectedFailed.value) {
    editor = (
      <p class="subtle">The mapping of this button could not be read. Press Reload to try again.</p>
    );
  } else {
    editor = <p class="subtle">Loading button mapping...</p>;
  }
  return (
    <div class="panel-grid">
      <section class="panel wide button-panel">
        <h3>Button Mapping</h3>
        <div class="mouse-assignment-layout">
          <MouseView
            viewer={model.viewer}
            selectedButton={selected}
            selectedLabel={label}
            categoryLabel={model.selectedCategory(ROW_LOADING)}
            onPick={(button) => void model.select(button)}
          />
          <div class="mouse-button-picker">
            <div class="mouse-selection-summary" aria-live="polite">
              <span>Selected</span>
              <strong>{label}</strong>
              <em>{model.selectedCategory(NOT_LOADED)}</em>
            </div>
            <label class="check-row button-hypershift-toggle">
              <input
                type="checkbox"
                checked={model.hypershift.value}
                onChange={(event) => void model.setHypershift(event.currentTarget.checked)}
              />
              <span>When Hypershift on</span>
            </label>
            <ButtonList model={model} />
          </div>
        </div>
        <div class="category-grid" role="group" aria-label="Action">
          {CATEGORIES.map(({ value, label: text }) => (
            <button
              type="button"
              key={value}
              class={working?.category === value ? 'active' : undefined}
              aria-pressed={working?.category === value ? 'true' : 'false'}
              disabled={!working}
              onClick={() => model.chooseCategory(value)}
            >
              {text}
            </button>
          ))}
        </div>
        <div class="button-editor">{editor}</div>
        <div class="button-actions">
          <button
            type="button"
            class="primary-action"
            disabled={!working || model.busy}
            onClick={() => void model.apply()}
          >
            Apply Mapping
          </button>
          <button
            type="button"
            class="secondary-action"
            disabled={model.busy}
            onClick={() => void model.reload()}
          >
            Reload
          </button>
        </div>
      </section>
    </div>
  );
}

export const buttonSection = defineSection(
  (ctx) => new ButtonModel(ctx, ctx.longLived(MOUSE_VIEWER)),
  ButtonView,
);
