// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles section's state and flows: the six slots as the device lists them, create
// and delete (a second press confirms), and the selected profile's whole configuration
// exported to and imported from YAML.
import { signal } from '@preact/signals';

import { parseProfileYaml, profileToYaml } from '../../formats/profile_yaml';
import { yamlErrorText } from '../../formats/yaml_text';
import { TextFileActions } from '../../widgets/file_actions';
import type { SectionContext } from '../section';
import { FollowModel } from './follow_model';

// The profile slots of the mouse, in the order the section lists them.
export const PROFILE_KEYS = ['direct', 'white', 'red', 'green', 'blue', 'cyan'] as const;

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
  readonly follow: FollowModel;

  constructor(readonly ctx: SectionContext) {
    this.files = new TextFileActions(ctx);
    this.follow = new FollowModel(ctx);
  }

  // The rules that follow the application are the app's: read when the section opens.
  open() {
    return this.follow.open();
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

  // The slot and the text are checked before anything is sent: a profile the mouse does
  // not hold (the mouse would take the writes and keep none of them) or a text that cannot
  // be read sends nothing and leaves the busy flag alone.
  import() {
    const target = this.ctx.selectedProfile.peek();
    if (!this.ctx.device.profiles.includes(target)) {
      this.ctx.page.setStatus(
        `Profile '${target}' does not exist on this mouse; create it with New in the list above.`,
      );
      return;
    }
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
