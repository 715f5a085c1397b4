// The Profiles section: the mouse's on-board profile slots (create, delete with a second
// press), and the selected profile's whole configuration out of and into the page as YAML.
import { signal } from '@preact/signals';

import { PROFILE_KEYS } from '../../../bridge/records';
import { parseProfileYaml, profileToYaml } from '../../formats/profile_yaml';
import { defineSection, type SectionContext } from '../section';
import { FileButtons, TextFileActions } from '../../widgets/file_actions';
import { yamlErrorText } from '../../formats/yaml_text';

// "direct" is always there: it can be neither created nor deleted.
export const FIXED_PROFILE = 'direct';

export interface Slot {
  key: string;
  available: boolean;
}

export const profileFileName = (profile: string) => `tavrik-profile-${profile}.yaml`;

export class ProfileModel {
  // The slot whose "Delete" was pressed once and now asks for "Confirm".
  readonly pendingDeletion = signal<string | null>(null);
  readonly yamlText = signal('');
  readonly files: TextFileActions;

  constructor(private readonly ctx: SectionContext) {
    this.files = new TextFileActions(ctx);
  }

  get busy(): boolean {
    return this.ctx.page.busy.value;
  }

  get selectedProfile(): string {
    return this.ctx.selectedProfile.value;
  }

  slots(): Slot[] {
    const present = this.ctx.device.profiles;
    return PROFILE_KEYS.map((key) => ({ key, available: present.includes(key) }));
  }

  create(profile: string) {
    this.pendingDeletion.value = null;
    return this.ctx.page.writeSetting('create_profile', {
      profile,
      currentProfile: this.ctx.selectedProfile.peek(),
    });
  }

  // The first press arms the slot (moving the pending deletion from any other slot); the
  // second deletes it. Deleting the selected profile selects "direct" first.
  delete(profile: string) {
    if (this.pendingDeletion.peek() !== profile) {
      this.pendingDeletion.value = profile;
      return;
    }
    this.pendingDeletion.value = null;
    const selected = this.ctx.selectedProfile;
    if (selected.peek() === profile) selected.value = FIXED_PROFILE;
    return this.ctx.page.writeSetting('delete_profile', {
      profile,
      nextProfile: selected.peek(),
    });
  }

  export() {
    const profile = this.ctx.selectedProfile.peek();
    return this.ctx.page.run({
      progress: 'Exporting profile YAML...',
      call: async (flow) => {
        const bundle = await flow.call('export_profile_config', { profile });
        try {
          return profileToYaml(bundle);
        } catch (reason) {
          return flow.fail(`Could not serialize profile YAML: ${yamlErrorText(reason)}`);
        }
      },
      onOk: (text) => (this.yamlText.value = text),
      success: 'Profile YAML exported.',
    });
  }

  // The text is read before anything is sent: a text that cannot be read sends nothing
  // and leaves the busy flag alone.
  import() {
    let bundle;
    try {
      bundle = parseProfileYaml(this.yamlText.peek());
    } catch (reason) {
      this.ctx.page.setStatus(`Could not parse profile YAML: ${yamlErrorText(reason)}`);
      return;
    }
    const profile = this.ctx.selectedProfile.peek();
    return this.ctx.page.run({
      progress: 'Importing profile YAML...',
      call: (flow) => flow.call('import_profile_config', { profile, bundle }),
      onOk: this.ctx.page.replaceDeviceState,
      success: 'Profile YAML imported.',
    });
  }
}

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
    </div>
  );
}

export const profileSection = defineSection((ctx) => new ProfileModel(ctx), ProfileView);
