// SPDX-License-Identifier: GPL-3.0-or-later
// The Basic section: the selected profile's scroll wheel, polling rate and DPI stages, shown
// from the device state the page holds and written at once on every change.
import type { DpiPair } from '../../../bridge/records';
import { NumberField } from '../../widgets/number_field';
import { defineSection } from '../section';
import { BasicModel } from './model';
import { DPI_MAX, DPI_MIN, DPI_STEP, MAX_STAGES, POLLING_CHOICES } from './rules';

function ScrollPanel({ model }: { model: BasicModel }) {
  const basic = model.basic;
  return (
    <div class="panel">
      <h3>Scroll</h3>
      <div class="scroll-toggle-row">
        <span>Wheel mode</span>
        <span>Tactile</span>
        <input
          type="checkbox"
          aria-label="Freespin"
          checked={basic.scrollMode === 'freespin'}
          onChange={(e) => void model.setWheelFreespin(e.currentTarget.checked)}
        />
        <span>Freespin</span>
      </div>
      <label class="check-row">
        <input
          type="checkbox"
          checked={basic.scrollAcceleration}
          onChange={(e) => void model.setAcceleration(e.currentTarget.checked)}
        />
        <span>Acceleration</span>
      </label>
      <label class="check-row">
        <input
          type="checkbox"
          checked={basic.scrollSmartReel}
          onChange={(e) => void model.setSmartReel(e.currentTarget.checked)}
        />
        <span>Smart Reel</span>
      </label>
    </div>
  );
}

function PollingPanel({ model }: { model: BasicModel }) {
  const current = model.basic.pollingRateMs;
  return (
    <div class="panel">
      <h3>Polling</h3>
      <div class="polling-options" role="group" aria-label="Polling rate">
        {POLLING_CHOICES.map((choice) => (
          <button
            type="button"
            key={choice.pollingRateMs}
            class={choice.pollingRateMs === current ? 'active' : undefined}
            onClick={() => void model.setPollingRate(choice.pollingRateMs)}
          >
            {choice.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function TrashIcon() {
  return (
    <svg
      viewBox="0 0 24 24"
      width="18"
      height="18"
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      <path d="M4 7h16" />
      <path d="M9 7V4h6v3" />
      <path d="M6 7l1 13h10l1-13" />
      <path d="M10 11v6" />
      <path d="M14 11v6" />
    </svg>
  );
}

// Presses on the card's own controls edit the stage; presses anywhere else activate it.
function onControl(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('input, button, summary, label') !== null;
}

interface StageCardProps {
  model: BasicModel;
  stage: number;
  pair: DpiPair;
  active: boolean;
  deletable: boolean;
  writing: boolean;
}

function StageCard({ model, stage, pair, active, deletable, writing }: StageCardProps) {
  const [x, y] = pair;
  const limits = { min: DPI_MIN, max: DPI_MAX, step: DPI_STEP, disabled: writing };
  return (
    <div
      class={active ? 'dpi-stage-card active' : 'dpi-stage-card'}
      onClick={(e) => {
        if (!writing && !onControl(e.target)) void model.activate(stage);
      }}
    >
      <div class="dpi-stage-card-header">
        <span>Stage {stage}</span>
        {active && <strong>Active</strong>}
        {deletable && (
          <button
            type="button"
            class="stage-delete"
            aria-label={`Delete stage ${stage}`}
            title="Delete stage"
            disabled={writing}
            onClick={(e) => {
              e.stopPropagation();
              void model.remove(stage);
            }}
          >
            <TrashIcon />
          </button>
        )}
      </div>
      <label class="field">
        <span>DPI</span>
        <NumberField value={x} {...limits} onCommit={(text) => model.commitDpi(stage, text)} />
      </label>
      <details class="stage-advanced" open={x !== y}>
        <summary>Fine tune X/Y</summary>
        <div class="inline-pair">
          <label class="field">
            <span>X</span>
            <NumberField
              value={x}
              {...limits}
              onCommit={(text) => model.commitAxis(stage, 0, text)}
            />
          </label>
          <label class="field">
            <span>Y</span>
            <NumberField
              value={y}
              {...limits}
              onCommit={(text) => model.commitAxis(stage, 1, text)}
            />
          </label>
        </div>
      </details>
    </div>
  );
}

function DpiPanel({ model }: { model: BasicModel }) {
  const { dpiStages, activeDpiStage } = model.basic;
  const writing = model.stageWriting.value;
  const full = dpiStages.length >= MAX_STAGES;
  return (
    <div class="panel wide dpi-panel">
      <div class="dpi-card-header">
        <h3>DPI Stages</h3>
        <p class="subtle">
          Click a stage to make it active. Edit one DPI value for normal X/Y-linked stages.
        </p>
      </div>
      <div class="stage-list">
        {dpiStages.map((pair, i) => (
          <StageCard
            key={i}
            model={model}
            stage={i + 1}
            pair={pair}
            active={i + 1 === activeDpiStage}
            deletable={dpiStages.length > 1}
            writing={writing}
          />
        ))}
        <button
          type="button"
          class="dpi-add-stage"
          disabled={full || writing}
          onClick={() => void model.add()}
        >
          <span>+</span>
          <strong>{full ? 'Max 5 stages' : 'Add stage'}</strong>
        </button>
      </div>
    </div>
  );
}

function BasicView({ model }: { model: BasicModel }) {
  // Re-rendering after every finished write puts controls that a failed write left
  // changed back to the stored values.
  void model.settled.value;
  return (
    <div class="panel-grid">
      <ScrollPanel model={model} />
      <PollingPanel model={model} />
      <DpiPanel model={model} />
    </div>
  );
}

export const basicSection = defineSection((ctx) => new BasicModel(ctx), BasicView);
