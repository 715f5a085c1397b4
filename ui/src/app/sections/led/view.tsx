// SPDX-License-Identifier: GPL-3.0-or-later
// The LED section: the selected profile's lighting region by region, its effect, colour,
// speed and brightness, and copying one region to all.
import type { LedRegionState, LedState } from '../../../bridge/records';
import { NumberField } from '../../widgets/number_field';
import { defineSection } from '../section';
import { LedModel } from './model';
import {
  colorHex,
  CUSTOM_LABEL,
  currentSpeed,
  EFFECT_CHOICES,
  effectKey,
  isMoving,
  regionLabel,
  swatchColor,
} from './rules';

const LEVEL_LIMITS = { min: 0, max: 255 };

interface LevelRowProps {
  label: string;
  value: number;
  onInput: (text: string) => void;
}

// A level 0-255: a slider that sends while dragged and a number field that sends when its
// edit is committed.
function LevelRow({ label, value, onInput }: LevelRowProps) {
  return (
    <div class="led-slider-row">
      <div class="led-slider-label">
        <span>{label}</span>
        <strong>{value}</strong>
      </div>
      <input
        type="range"
        {...LEVEL_LIMITS}
        value={value}
        aria-label={label}
        onInput={(e) => onInput(e.currentTarget.value)}
      />
      <NumberField value={value} {...LEVEL_LIMITS} label={label} onCommit={onInput} />
    </div>
  );
}

function RegionTabs({ model, led, shown }: { model: LedModel; led: LedState; shown: string }) {
  return (
    <div class="led-region-tabs" role="tablist" aria-label="LED regions">
      {led.regions.map((region) => {
        const selected = region.region === shown;
        return (
          <button
            type="button"
            key={region.region}
            role="tab"
            aria-selected={selected ? 'true' : 'false'}
            class={selected ? 'active' : undefined}
            onClick={() => model.select(region.region)}
          >
            <span class="led-region-swatch" style={{ background: swatchColor(region) }} />
            <strong>{regionLabel(region.region)}</strong>
          </button>
        );
      })}
    </div>
  );
}

function EffectGrid({ model, region }: { model: LedModel; region: LedRegionState }) {
  const key = effectKey(region.effect, region.mode);
  return (
    <div class="led-section">
      <h4>Effect</h4>
      <div class="led-effect-grid" role="group" aria-label="LED effect">
        {EFFECT_CHOICES.map((choice) => (
          <button
            type="button"
            key={choice.key}
            class={choice.key === key ? 'active' : undefined}
            onClick={() => void model.chooseEffect(choice)}
          >
            {choice.label}
          </button>
        ))}
        {key === 'custom' && (
          <button type="button" class="active" disabled>
            {CUSTOM_LABEL}
          </button>
        )}
      </div>
    </div>
  );
}

function Controls({ model, region }: { model: LedModel; region: LedRegionState }) {
  const key = effectKey(region.effect, region.mode);
  const name = region.region;
  const hex = colorHex(model.color(region));
  const speed = model.pending('speed', name) ?? currentSpeed(region);
  const brightness = model.pending('brightness', name) ?? region.brightness;
  return (
    <div class="led-controls">
      {key === 'static' && (
        <div class="led-color-control">
          <span>Color</span>
          <input
            type="color"
            value={hex}
            aria-label="Color"
            onInput={(e) => model.pickColor(e.currentTarget.value)}
          />
          <strong>{hex.toUpperCase()}</strong>
        </div>
      )}
      {isMoving(key) && (
        <LevelRow label="Speed" value={speed} onInput={(text) => model.setSpeed(text)} />
      )}
      <LevelRow
        label="Brightness"
        value={brightness}
        onInput={(text) => model.setBrightness(text)}
      />
    </div>
  );
}

function LedView({ model }: { model: LedModel }) {
  const led = model.led.value;
  const region = model.region.value;
  return (
    <div class="panel-grid">
      <div class="panel wide led-panel">
        {led ? (
          <>
            <div class="led-panel-header">
              <div>
                <h3>LED</h3>
                <p class="subtle">Profile {led.profile}</p>
              </div>
              <button
                type="button"
                class="secondary-action"
                onClick={() => void model.applyToAll()}
              >
                Apply to all
              </button>
            </div>
            {region ? (
              <>
                <RegionTabs model={model} led={led} shown={region.region} />
                <EffectGrid model={model} region={region} />
                <Controls model={model} region={region} />
              </>
            ) : (
              <p class="subtle">No LED regions reported by this device.</p>
            )}
          </>
        ) : (
          <p class="subtle">Loading LED settings...</p>
        )}
      </div>
    </div>
  );
}

export const ledSection = defineSection((ctx) => new LedModel(ctx), LedView);
