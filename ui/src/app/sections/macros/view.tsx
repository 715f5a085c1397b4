// SPDX-License-Identifier: GPL-3.0-or-later
// The Macros section: the macros stored in the mouse, one macro edited as YAML and saved
// under a chosen ID, all macros exported and imported as one YAML document, and the macro
// flash reset; deleting and resetting each ask for a second press. Macros belong to the
// device, not to a profile.
import { useId, useRef } from 'preact/hooks';

import { FileButtons } from '../../widgets/file_actions';
import { NumberField } from '../../widgets/number_field';
import { AppSelect } from '../../widgets/select';
import { defineSection } from '../section';
import { MacroModel, plural, type MacroRecording } from './model';
import { MAX_DELAY_MS } from './recorder';

export const MACROS_FILE_NAME = 'tavrik-macros.yaml';

export const MACRO_EXAMPLE = `[
  [mouse_button, {button: LEFT}],
  [delay, {value: 100}],
  [mouse_button, {button: NONE}],
  [keyboard, {key: 4, is_up: false}],
  [delay, {value: 200}],
  [keyboard, {key: 4, is_up: true}]
]`;

export const CAPTURE_IDLE_TEXT = 'Press Record, then type keys and click mouse buttons here.';
export const CAPTURE_RECORDING_TEXT =
  'Keys count while this area has focus. Hold Escape for a second, or press Stop, to finish.';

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
    // keeps the keyboard focus. A press on the area while it had not the focus is the click
    // that focused it, which the recording leaves out.
    event.preventDefault();
    const focusing = type === 'mousedown' && document.activeElement !== area.current;
    area.current?.focus();
    recording.capture({ type, button: event.button, time: event.timeStamp, focusing });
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
  const deleteArmed = model.deleteConfirm.armed.value;
  const resetArmed = model.resetConfirm.armed.value;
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
            class={deleteArmed ? 'secondary-action danger' : 'secondary-action'}
            disabled={busy}
            onClick={() => void model.remove()}
          >
            {deleteArmed ? 'Confirm Delete' : 'Delete'}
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
            class={resetArmed ? 'secondary-action danger' : 'secondary-action'}
            disabled={busy}
            onClick={() => void model.resetFlash()}
          >
            {resetArmed ? 'Confirm Reset Flash' : 'Reset Flash'}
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
        <p>
          A keyboard key can also be written by its name, as the Button section takes it: key:
          left_control, key: f13. Loaded macros name each key in a comment.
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
