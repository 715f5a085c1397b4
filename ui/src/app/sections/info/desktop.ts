// SPDX-License-Identifier: GPL-3.0-or-later
// The Info section's panel "tavrik on this desktop": whether tavrik keeps running after login
// (the autostart entry) and whether it shows the battery's notifications. The app keeps both
// (get_desktop_settings); each switch writes at once and shows what the app then reports.
import { signal } from '@preact/signals';

import type { DesktopSettingsArgs } from '../../../bridge/commands';
import type { DesktopSettings } from '../../../bridge/records';
import type { PageModel } from '../../page_model';

export type DesktopSwitch = keyof DesktopSettingsArgs;

export interface DesktopSwitchText {
  key: DesktopSwitch;
  label: string;
  detail: string;
  // The status text once the switch is on, and once it is off.
  on: string;
  off: string;
}

export const DESKTOP_SWITCHES: readonly DesktopSwitchText[] = [
  {
    key: 'runInBackground',
    label: 'Keep tavrik running in the background',
    detail:
      'Starts tavrik without a window when you log in, so the battery shows in the panel and warns before it runs out.',
    on: 'tavrik will start in the background after login.',
    off: 'tavrik will not start after login.',
  },
  {
    key: 'notifications',
    label: 'Battery notifications',
    detail:
      'A notification when the mouse battery falls below 20 %, 10 % and 5 %, and when it is fully charged.',
    on: 'Battery notifications on.',
    off: 'Battery notifications off.',
  },
];

// The line shown when the settings file could not be read and was replaced by the defaults
// (the app's own sentence, which names the file), shown as text.
export function problemText(settings: DesktopSettings | null): string {
  return settings?.problem ?? '';
}

export class DesktopModel {
  readonly settings = signal<DesktopSettings | null>(null);
  // The switch being written, which is disabled until the app answers.
  readonly writing = signal<DesktopSwitch | null>(null);

  constructor(private readonly page: PageModel) {}

  // Quiet: a panel that could not be read is left out, as the section's other loads are.
  async load(): Promise<void> {
    const result = await this.page.run({
      quiet: true,
      call: (flow) => flow.call('get_desktop_settings'),
    });
    if (result.ok) this.settings.value = result.value;
  }

  // Turns one switch; the switch shows what the app answers, and on failure what it showed.
  async set(key: DesktopSwitch, enabled: boolean): Promise<void> {
    const text = DESKTOP_SWITCHES.find((s) => s.key === key);
    if (!text || this.writing.peek() !== null) return;
    this.writing.value = key;
    try {
      await this.page.run({
        call: (flow) => flow.call('set_desktop_settings', { [key]: enabled }),
        onOk: (settings) => (this.settings.value = settings),
        success: (settings) => (settings[key] ? text.on : text.off),
      });
    } finally {
      this.writing.value = null;
    }
  }
}
