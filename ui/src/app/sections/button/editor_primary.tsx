// SPDX-License-Identifier: GPL-3.0-or-later
// The editors of the everyday actions (mouse function, key, macro) and the field parts the
// other editors share. Each editor shows one payload and hands every change to `onChange`;
// nothing is sent from here.
import { useId, useLayoutEffect, useRef } from 'preact/hooks';

import { FIRST_MODIFIER_USAGE, keyboardUsageName } from '../../formats/hid_usage_names';
import { hexByte, shortKeyName } from '../../formats/key_names';
import { NumberField } from '../../widgets/number_field';
import { useBuild, useBuildState } from '../section';
import { AppSelect } from '../../widgets/select';
import {
  DEFAULT_TURBO_MS,
  MACRO_ID,
  MACRO_MODES,
  MODIFIERS,
  MOUSE_FUNCTIONS,
  REPEAT_COUNT,
  TURBO_MS,
  type NumberRange,
} from './actions';
import {
  numberAt,
  readNumberField,
  stringAt,
  stringsAt,
  turboMs,
  withField,
  withKeyName,
  withModifier,
  withTurbo,
  type Payload,
} from './payload';

export interface EditorProps {
  payload: Payload;
  onChange: (payload: Payload) => void;
}

export const KEY_NAME_HELP =
  'Write names like enter, backspace, a, f5, left_arrow, kp_enter, or 0x28.';
export const KEY_NAME_ERROR =
  'Unknown key name. Use names like enter, backspace, a, f5, left_arrow, or kp_enter.';

export const numberFieldError = (range: NumberRange) =>
  `Enter a whole number from ${range.min} to ${range.max}.`;

// A labelled number field of an editor: its text is read by the number-field rule when it
// is committed (Enter, leaving the field, a step). Unreadable text, a value out of range
// included, leaves the value as it was and stays in the field, marked, to be corrected.
export function NumberInput(props: {
  label: string;
  value: number;
  range: NumberRange;
  onValue: (value: number) => void;
  disabled?: boolean;
}) {
  const { label, value, range, onValue, disabled = false } = props;
  const [invalid, setInvalid] = useBuildState(false);
  const errorId = useId();
  return (
    <div class="number-input">
      <label class="field">
        <span>{label}</span>
        <NumberField
          value={value}
          min={range.min}
          max={range.max}
          {...(range.step === undefined ? {} : { step: range.step })}
          disabled={disabled}
          invalid={invalid}
          describedBy={invalid ? errorId : undefined}
          onCommit={(text) => {
            const read = readNumberField(text, range);
            setInvalid(read === null);
            if (read === null) return false;
            onValue(read);
            return true;
          }}
        />
      </label>
      {invalid && (
        <p class="field-error" id={errorId}>
          {numberFieldError(range)}
        </p>
      )}
    </div>
  );
}

// A text input that commits on Enter and when it is left, not per keystroke. `onCommit`
// says whether it took the text: if it did, the input shows `value` again; if not, the
// typed text stays for the user to correct.
export function CommitTextInput(props: {
  value: string;
  onCommit: (text: string) => boolean;
  invalid?: boolean;
}) {
  const { value, onCommit, invalid = false } = props;
  const input = useRef<HTMLInputElement>(null);
  // The build in which the text was typed: typing from before a rebuild is dropped.
  const build = useBuild();
  const typedIn = useRef<object | null | undefined>(undefined);
  const [commits, setCommits] = useBuildState(0);
  useLayoutEffect(() => {
    if (typedIn.current !== build && input.current && input.current.value !== value) {
      input.current.value = value;
    }
  });
  const commit = () => {
    if (typedIn.current !== build || !input.current) return;
    if (onCommit(input.current.value)) {
      typedIn.current = undefined;
      setCommits(commits + 1);
    }
  };
  return (
    <input
      ref={input}
      type="text"
      defaultValue={value}
      spellcheck={false}
      autocomplete="off"
      aria-invalid={invalid ? 'true' : 'false'}
      onInput={() => (typedIn.current = build)}
      onChange={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') commit();
      }}
    />
  );
}

// The Turbo check box and its interval, shared by the mouse and key editors. Unchecked,
// `turbo` is null; checked, it is the interval shown (the last one used, to begin with).
function TurboControls({ payload, onChange }: EditorProps) {
  const turbo = turboMs(payload);
  const [lastMs, setLastMs] = useBuildState(turbo ?? DEFAULT_TURBO_MS);
  return (
    <div class="turbo-controls">
      <label class="check-row">
        <input
          type="checkbox"
          checked={turbo !== null}
          onChange={(event) =>
            onChange(withTurbo(payload, event.currentTarget.checked ? lastMs : null))
          }
        />
        <span>Turbo</span>
      </label>
      <NumberInput
        label="Turbo ms"
        value={turbo ?? lastMs}
        range={TURBO_MS}
        disabled={turbo === null}
        onValue={(ms) => {
          setLastMs(ms);
          onChange(withTurbo(payload, ms));
        }}
      />
    </div>
  );
}

export function MouseEditor({ payload, onChange }: EditorProps) {
  const doubleClick = payload['double_click'] === true;
  // The mouse applies turbo instead of a double click, so the click mode waits while turbo
  // is on.
  const turboOn = turboMs(payload) !== null;
  return (
    <div class="button-editor-grid">
      <AppSelect
        label="Mouse function"
        value={stringAt(payload, 'fn', 'left')}
        options={MOUSE_FUNCTIONS}
        onChange={(fn) => onChange(withField(payload, 'fn', fn))}
      />
      <div class="button-radio-group" role="radiogroup" aria-label="Click">
        {[false, true].map((double) => (
          <label class="check-row" key={String(double)}>
            <input
              type="radio"
              name="mouse_mode"
              checked={doubleClick === double}
              disabled={turboOn}
              onChange={() => onChange(withField(payload, 'double_click', double))}
            />
            <span>{double ? 'Double click' : 'Single click'}</span>
          </label>
        ))}
      </div>
      <TurboControls payload={payload} onChange={onChange} />
    </div>
  );
}

export function KeyboardEditor({ payload, onChange }: EditorProps) {
  const key = numberAt(payload, 'key', 0);
  const modifiers = stringsAt(payload, 'modifier');
  const [unknownName, setUnknownName] = useBuildState(false);
  return (
    <div class="button-editor-grid">
      <div class="key-name-field">
        <label class="field">
          <span>
            Key name{' '}
            <span class="hint-chip" tabIndex={0} title={KEY_NAME_HELP}>
              ?
            </span>
          </span>
          <CommitTextInput
            value={shortKeyName(key)}
            invalid={unknownName}
            onCommit={(text) => {
              const next = withKeyName(payload, text);
              setUnknownName(next === null);
              if (next) onChange(next);
              return next !== null;
            }}
          />
        </label>
        {unknownName && <p class="field-error">{KEY_NAME_ERROR}</p>}
        <p class="key-current">
          Current HID key: {hexByte(key)} {keyboardUsageName(key)}
        </p>
      </div>
      <div class="modifier-grid">
        {MODIFIERS.map((name, bit) => (
          <label class="check-row" key={name}>
            <input
              type="checkbox"
              checked={modifiers.includes(name)}
              onChange={(event) =>
                onChange(withModifier(payload, name, event.currentTarget.checked))
              }
            />
            <span>{keyboardUsageName(FIRST_MODIFIER_USAGE + bit)}</span>
          </label>
        ))}
      </div>
      <TurboControls payload={payload} onChange={onChange} />
    </div>
  );
}

export function MacroEditor({ payload, onChange }: EditorProps) {
  const mode = stringAt(payload, 'mode', 'macro_fixed');
  return (
    <div class="button-editor-grid">
      <NumberInput
        label="Macro ID"
        value={numberAt(payload, 'macro_id', 0)}
        range={MACRO_ID}
        onValue={(id) => onChange(withField(payload, 'macro_id', id))}
      />
      <AppSelect
        label="Mode"
        value={mode}
        options={MACRO_MODES}
        onChange={(next) => onChange(withField(payload, 'mode', next))}
      />
      {/* Only a fixed repeat stores its count. */}
      <NumberInput
        label="Repeat count"
        value={numberAt(payload, 'times', 1)}
        range={REPEAT_COUNT}
        disabled={mode !== 'macro_fixed'}
        onValue={(times) => onChange(withField(payload, 'times', times))}
      />
    </div>
  );
}
