// SPDX-License-Identifier: GPL-3.0-or-later
// "Follow the application": the rules that give direct a stored profile's configuration
// while an application has the focus, as the app keeps them; adding one from the
// applications that had the focus, changing or removing one, pausing them all.
import { signal } from '@preact/signals';

import type { AppProfilesState, AppRule } from '../../../bridge/records';
import type { SectionContext } from '../section';

// The stored profiles a rule may name.
export const RULE_PROFILES = ['white', 'red', 'green', 'blue', 'cyan'] as const;

export class FollowModel {
  // As the app last answered; null until the first answer (or when the app has no rules,
  // as in a page shown without it).
  readonly state = signal<AppProfilesState | null>(null);
  // The row that adds a rule.
  readonly newApp = signal('');
  readonly newProfile = signal<string>('red');

  constructor(private readonly ctx: SectionContext) {}

  get busy(): boolean {
    return this.ctx.page.busy.value;
  }

  async open(): Promise<void> {
    const result = await this.ctx.page.run({
      quiet: true,
      call: (flow) => flow.call('get_app_profiles'),
    });
    if (result.ok) this.take(result.value);
  }

  // The applications that had the focus and have no rule yet.
  candidates(): { id: string; name: string }[] {
    const state = this.state.value;
    if (!state) return [];
    const ruled = new Set(state.rules.map((r) => r.app.toLowerCase()));
    return state.seen.filter((app) => !ruled.has(app.id.toLowerCase()));
  }

  // Whether the mouse holds `profile` (a rule naming a missing one applies nothing).
  hasProfile(profile: string): boolean {
    return this.ctx.device.profiles.includes(profile);
  }

  statusLine(): string {
    const state = this.state.value;
    if (!state) return '';
    if (state.status) return state.status;
    if (state.problem) return 'Not following: the rules file is refused.';
    if (state.paused) return 'All rules are paused.';
    if (!state.source) return 'This desktop does not tell tavrik which application has the focus.';
    return 'Not following any application now.';
  }

  add() {
    const app = this.newApp.peek() || this.candidates()[0]?.id;
    if (!app) return;
    const name = this.state.peek()?.seen.find((s) => s.id === app)?.name ?? '';
    return this.save({ app, name, profile: this.newProfile.peek() }, 'Rule added.');
  }

  setProfile(rule: AppRule, profile: string) {
    return this.save({ ...rule, profile }, 'Rule changed.');
  }

  remove(rule: AppRule) {
    return this.ctx.page.run({
      progress: 'Saving the rules...',
      call: (flow) => flow.call('remove_app_profile', { app: rule.app }),
      onOk: (state) => this.take(state),
      success: 'Rule removed.',
    });
  }

  setPaused(paused: boolean) {
    return this.ctx.page.run({
      progress: 'Saving the rules...',
      call: (flow) => flow.call('set_app_profiles_paused', { paused }),
      onOk: (state) => this.take(state),
      success: paused ? 'All rules paused.' : 'Rules resumed.',
    });
  }

  private save(rule: AppRule, success: string) {
    return this.ctx.page.run({
      progress: 'Saving the rules...',
      call: (flow) => flow.call('set_app_profile', rule),
      onOk: (state) => {
        this.take(state);
        this.newApp.value = '';
      },
      success,
    });
  }

  private take(state: AppProfilesState) {
    this.state.value = state;
  }
}
