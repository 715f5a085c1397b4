// SPDX-License-Identifier: GPL-3.0-or-later
// The Sensor section: lift mode, calibration, and the two sensor configuration blocks,
// edited as byte lists or derived from the calibration values and the Lift/Land sliders.
import { useLayoutEffect, useRef } from 'preact/hooks';

import { defineSection, useBuild } from '../section';
import { SensorModel } from './model';
import { formatByteList, LEVEL_MAX, LEVEL_MIN, LIFT_MODES, parseByteList } from './rules';

interface ByteListFieldProps {
  label: string;
  bytes: readonly number[];
  onInput: (text: string) => void;
}

// A text field holding a byte list. It shows the list whenever the list changes, except
// while the text typed already says the same list ("[1, 2]" for [1,2]), so that typing is
// not rewritten under the caret.
function ByteListField({ label, bytes, onInput }: ByteListFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  const text = formatByteList(bytes);
  const build = useBuild();
  useLayoutEffect(() => {
    const field = input.current;
    if (!field) return;
    const typed = parseByteList(field.value);
    if (!typed || formatByteList(typed) !== text) field.value = text;
  }, [text, build]);
  return (
    <label class="field">
      <span>{label}</span>
      <input
        ref={input}
        type="text"
        defaultValue={text}
        spellcheck={false}
        autocomplete="off"
        onInput={(e) => onInput(e.currentTarget.value)}
      />
    </label>
  );
}

function LevelSlider(props: {
  label: string;
  value: number;
  disabled?: boolean;
  onInput: (text: string) => void;
}) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <input
        type="range"
        min={String(LEVEL_MIN)}
        max={String(LEVEL_MAX)}
        value={props.value}
        disabled={props.disabled ?? false}
        onInput={(e) => props.onInput(e.currentTarget.value)}
      />
    </label>
  );
}

function SensorBody({ model }: { model: SensorModel }) {
  const sensor = model.sensor.value;
  if (!sensor) return <p class="subtle">Loading sensor settings...</p>;
  const asymmetric = model.asymmetric.value;
  return (
    <>
      <p class="subtle">
        Device mode: {sensor.deviceMode}. Lift sensor enabled: {String(sensor.sensorEnabled)}.
      </p>
      <div class="sensor-mode-grid">
        {LIFT_MODES.map((mode) => (
          <button
            type="button"
            key={mode.liftMode}
            class={
              mode.liftMode === sensor.liftMode ? 'secondary-action active' : 'secondary-action'
            }
            onClick={() => void model.setLiftMode(mode.liftMode)}
          >
            {mode.group}: {mode.label}
          </button>
        ))}
      </div>
      <div class="button-actions">
        <button type="button" class="primary-action" onClick={() => void model.startCalibration()}>
          Start Calibration
        </button>
        <button
          type="button"
          class="secondary-action danger"
          onClick={() => void model.stopCalibration()}
        >
          Stop
        </button>
      </div>
      <p class="subtle">
        Use Stop to exit calibration mode after collecting values. Alternatively, press S to stop.
      </p>
      <div class="sensor-slider-grid">
        <ByteListField
          label="Retrieved calib data"
          bytes={sensor.retrievedCalib}
          onInput={(text) => model.editCalib(text)}
        />
        <div class="button-actions inline-actions">
          <button type="button" class="secondary-action" onClick={() => void model.load()}>
            From Calib
          </button>
          <button type="button" class="secondary-action" onClick={() => model.useStandardCalib()}>
            Razer
          </button>
        </div>
        <LevelSlider label="Lift" value={model.lift.value} onInput={(t) => model.setLift(t)} />
        <LevelSlider
          label="Land"
          value={model.land.value}
          disabled={!asymmetric}
          onInput={(t) => model.setLand(t)}
        />
        <label class="check-row">
          <input
            type="checkbox"
            checked={asymmetric}
            onChange={(e) => model.setAsymmetric(e.currentTarget.checked)}
          />
          <span>Asymmetric</span>
        </label>
      </div>
      <div class="sensor-param-grid">
        <ByteListField
          label="Param A"
          bytes={model.paramA.value}
          onInput={(text) => model.editParamA(text)}
        />
        <ByteListField
          label="Param B"
          bytes={model.paramB.value}
          onInput={(text) => model.editParamB(text)}
        />
      </div>
      <button type="button" class="secondary-action" onClick={() => void model.setParams()}>
        Set Params
      </button>
    </>
  );
}

function SensorView({ model }: { model: SensorModel }) {
  return (
    <div
      class="panel-grid sensor-section"
      tabIndex={0}
      onKeyDown={(e) => {
        // S stops a calibration from anywhere in the section, text fields included; the
        // key is taken, so no "s" lands in the field.
        if (e.key === 's' || e.key === 'S') {
          e.preventDefault();
          void model.stopCalibration();
        }
      }}
    >
      <div class="panel wide">
        <h3>Sensor</h3>
        <p class="subtle">Please see reverse-engineer documentation for details.</p>
        <SensorBody model={model} />
      </div>
    </div>
  );
}

export const sensorSection = defineSection((ctx) => new SensorModel(ctx), SensorView);
