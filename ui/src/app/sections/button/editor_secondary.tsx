// SPDX-License-Identifier: GPL-3.0-or-later
// The editors of the other actions: DPI and profile switching, system and consumer keys,
// the Hypershift and scroll-mode toggles, and raw (custom) assignments.

import { AppSelect } from '../../widgets/select';
import { useBuildState } from '../section';
import {
  AIM_DPI,
  CONSUMER_CODE,
  CUSTOM_CLASS,
  DPI_STAGE,
  DPI_SWITCH_ACTIONS,
  PROFILE_SWITCH_ACTIONS,
  SWITCH_PROFILES,
  SYSTEM_FUNCTIONS,
  TOGGLE_VALUE,
} from './actions';
import { CommitTextInput, NumberInput, type EditorProps } from './editor_primary';
import {
  aimDpi,
  dpiStage,
  formatPayloadBytes,
  numberAt,
  readPayloadBytes,
  stringAt,
  stringsAt,
  switchProfile,
  withAimDpi,
  withField,
  withSwitchAction,
  withSystemFunction,
} from './payload';

export const PAYLOAD_BYTES_ERROR =
  'Write up to five bytes in hexadecimal, separated by blanks, like 05 01 90.';

// The stage and the aim values only count for the action that uses them.
export function DpiSwitchEditor({ payload, onChange }: EditorProps) {
  const fn = stringAt(payload, 'fn', 'next_loop');
  const [x, y] = aimDpi(payload);
  return (
    <div class="button-editor-grid">
      <AppSelect
        label="Action"
        value={fn}
        options={DPI_SWITCH_ACTIONS}
        onChange={(next) => onChange(withSwitchAction('dpi_switch', payload, next))}
      />
      <NumberInput
        label="Stage"
        value={dpiStage(payload)}
        range={DPI_STAGE}
        disabled={fn !== 'fixed'}
        onValue={(stage) => onChange(withField(payload, 'stage', stage))}
      />
      <div class="inline-pair">
        <NumberInput
          label="Aim X"
          value={x}
          range={AIM_DPI}
          disabled={fn !== 'aim'}
          onValue={(dpi) => onChange(withAimDpi(payload, 0, dpi))}
        />
        <NumberInput
          label="Aim Y"
          value={y}
          range={AIM_DPI}
          disabled={fn !== 'aim'}
          onValue={(dpi) => onChange(withAimDpi(payload, 1, dpi))}
        />
      </div>
    </div>
  );
}

export function ProfileSwitchEditor({ payload, onChange }: EditorProps) {
  const fn = stringAt(payload, 'fn', 'next_loop');
  return (
    <div class="button-editor-grid">
      <AppSelect
        label="Action"
        value={fn}
        options={PROFILE_SWITCH_ACTIONS}
        onChange={(next) => onChange(withSwitchAction('profile_switch', payload, next))}
      />
      <AppSelect
        label="Fixed profile"
        value={switchProfile(payload)}
        options={SWITCH_PROFILES}
        disabled={fn !== 'fixed'}
        onChange={(profile) => onChange(withField(payload, 'profile', profile))}
      />
    </div>
  );
}

export function SystemEditor({ payload, onChange }: EditorProps) {
  const chosen = stringsAt(payload, 'fn');
  return (
    <div class="button-editor-grid">
      <div class="system-functions">
        {SYSTEM_FUNCTIONS.map(({ value, label }) => (
          <label class="check-row" key={value}>
            <input
              type="checkbox"
              checked={chosen.includes(value)}
              onChange={(event) =>
                onChange(withSystemFunction(payload, value, event.currentTarget.checked))
              }
            />
            <span>{label}</span>
          </label>
        ))}
      </div>
    </div>
  );
}

export function ConsumerEditor({ payload, onChange }: EditorProps) {
  return (
    <div class="button-editor-grid">
      <NumberInput
        label="Consumer code"
        value={numberAt(payload, 'fn', 0)}
        range={CONSUMER_CODE}
        onValue={(code) => onChange(withField(payload, 'fn', code))}
      />
    </div>
  );
}

// The Hypershift and scroll-mode toggles.
export function ToggleEditor({ payload, onChange }: EditorProps) {
  return (
    <div class="button-editor-grid">
      <NumberInput
        label="Toggle value"
        value={numberAt(payload, 'fn', 1)}
        range={TOGGLE_VALUE}
        onValue={(value) => onChange(withField(payload, 'fn', value))}
      />
    </div>
  );
}

export function CustomEditor({ payload, onChange }: EditorProps) {
  const [badBytes, setBadBytes] = useBuildState(false);
  return (
    <div class="button-editor-grid">
      <NumberInput
        label="Class"
        value={numberAt(payload, 'fn_class', 0)}
        range={CUSTOM_CLASS}
        onValue={(fnClass) => onChange(withField(payload, 'fn_class', fnClass))}
      />
      <div>
        <label class="field">
          <span>Payload bytes</span>
          <CommitTextInput
            value={formatPayloadBytes(payload['fn_value'])}
            invalid={badBytes}
            onCommit={(text) => {
              const bytes = readPayloadBytes(text);
              setBadBytes(bytes === null);
              if (bytes) onChange(withField(payload, 'fn_value', bytes));
              return bytes !== null;
            }}
          />
        </label>
        {badBytes && <p class="field-error">{PAYLOAD_BYTES_ERROR}</p>}
      </div>
    </div>
  );
}
