// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles section: the mouse's on-board profile slots (create, delete with a second
// press), and the selected profile's whole configuration out of and into the page as YAML.
import { FileButtons } from '../../widgets/file_actions';
import { defineSection } from '../section';
import { BackupPanel } from './backup_view';
import { FollowPanel } from './follow_view';
import { FIXED_PROFILE, profileFileName, ProfileModel, type Slot } from './model';

function SlotCard({ model, slot }: { model: ProfileModel; slot: Slot }) {
  const busy = model.busy;
  let button;
  if (slot.key === FIXED_PROFILE) {
    button = (
      <button
        type="button"
        class="secondary-action profile-slot-fixed"
        disabled
        aria-hidden="true"
        tabIndex={-1}
      />
    );
  } else if (!slot.available) {
    button = (
      <button
        type="button"
        class="secondary-action"
        disabled={busy}
        onClick={() => void model.create(slot.key)}
      >
        New
      </button>
    );
  } else {
    const confirming = model.pendingDeletion.value === slot.key;
    button = (
      <button
        type="button"
        class={confirming ? 'secondary-action danger' : 'secondary-action'}
        disabled={busy}
        onClick={() => void model.delete(slot.key)}
      >
        {confirming ? 'Confirm' : 'Delete'}
      </button>
    );
  }
  return (
    <div class={slot.available ? 'active' : undefined}>
      <strong>{slot.key}</strong>
      <span>{slot.available ? 'Available' : 'Missing'}</span>
      {button}
    </div>
  );
}

function ProfileView({ model }: { model: ProfileModel }) {
  const busy = model.busy;
  return (
    <div class="panel-grid">
      <section class="panel wide">
        <h3>Profiles</h3>
        <p>Create and delete profiles:</p>
        <div class="profile-admin-list">
          {model.slots().map((slot) => (
            <SlotCard key={slot.key} model={model} slot={slot} />
          ))}
        </div>
        <h3>YAML</h3>
        <p>Export and import profile configs (YAML):</p>
        <p class="subtle">
          Export and import the selected profile's basic, button, and LED configuration. Import can
          be used to clone one profile into another.
        </p>
        <p class="subtle">
          The config does not include macro and sensor data. These are stored separately.
        </p>
        <label class="field">
          <span>Profile YAML</span>
          <textarea
            class="profile-yaml"
            spellcheck={false}
            value={model.yamlText.value}
            onInput={(e) => (model.yamlText.value = e.currentTarget.value)}
          />
        </label>
        <div class="button-actions">
          <button
            type="button"
            class="secondary-action"
            disabled={busy}
            onClick={() => void model.export()}
          >
            Export Configs
          </button>
          <button
            type="button"
            class="primary-action"
            disabled={busy}
            onClick={() => void model.import()}
          >
            Import Configs
          </button>
          <FileButtons
            actions={model.files}
            suggestedName={profileFileName(model.selectedProfile)}
            text={model.yamlText.value}
            onOpened={(text) => (model.yamlText.value = text)}
          />
        </div>
        <p class="subtle">
          Importing and exporting operates on the currently selected profile from the profile row
          above.
        </p>
        <p class="subtle">
          The config can be exported and imported to another profile, effectively cloning an
          existing profile.
        </p>
      </section>
      <BackupPanel ctx={model.ctx} />
      <FollowPanel model={model.follow} />
    </div>
  );
}

export const profileSection = defineSection((ctx) => new ProfileModel(ctx), ProfileView);
