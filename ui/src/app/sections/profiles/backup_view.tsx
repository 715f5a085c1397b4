// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles section's panel for the whole mouse in one file: back it up, or restore a
// backup after seeing what the restore changes and pressing a second time.
import { useMemo } from 'preact/hooks';

import type { SectionContext } from '../../section_build';
import { BackupModel } from './backup_model';

export function BackupPanel({ ctx }: { ctx: SectionContext }) {
  // One model per build of the section: a new context is a new build.
  const model = useMemo(() => new BackupModel(ctx), [ctx]);
  const busy = model.busy;
  const pending = model.pending.value;
  const armed = model.confirm.armed.value;
  return (
    <section class="panel wide backup-panel">
      <h3>Whole mouse</h3>
      <p class="subtle">
        One file with every profile, the macros and the sensor settings, to keep before trying
        something or to move everything to another mouse of the same model.
      </p>
      <div class="button-actions">
        <button
          type="button"
          class="secondary-action"
          disabled={busy}
          onClick={() => void model.backUp()}
        >
          Back up the whole mouse…
        </button>
        <button
          type="button"
          class="secondary-action"
          disabled={busy}
          onClick={() => void model.chooseRestore()}
        >
          Restore…
        </button>
      </div>
      {pending && (
        <div class="backup-plan" aria-live="polite">
          <h4>Restoring {pending.fileName}</h4>
          <ul>
            {pending.lines.map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
          {pending.plan.steps.length === 0 ? (
            <p class="subtle">The mouse already holds everything in this backup.</p>
          ) : (
            <p class="subtle">
              Slots and macros the backup does not hold are kept. Press Restore, then Confirm
              Restore, to write these changes to the mouse.
            </p>
          )}
          <div class="button-actions">
            {pending.plan.steps.length > 0 && (
              <button
                type="button"
                class={armed ? 'primary-action danger' : 'primary-action'}
                disabled={busy}
                onClick={() => void model.restore()}
              >
                {armed ? 'Confirm Restore' : 'Restore'}
              </button>
            )}
            <button
              type="button"
              class="secondary-action"
              disabled={busy}
              onClick={() => model.cancel()}
            >
              {pending.plan.steps.length > 0 ? 'Cancel' : 'Close'}
            </button>
          </div>
        </div>
      )}
    </section>
  );
}
