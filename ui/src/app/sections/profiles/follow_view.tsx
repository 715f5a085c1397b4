// SPDX-License-Identifier: GPL-3.0-or-later
// The panel "Follow the application" of the Profiles section. Application ids and names
// come from the desktop: they are shown as text, never as markup.
import { AppSelect } from '../../widgets/select';
import { FollowModel, RULE_PROFILES } from './follow_model';

function profileOptions(model: FollowModel) {
  return RULE_PROFILES.map((profile) => ({
    value: profile,
    label: model.hasProfile(profile) ? profile : `${profile} (missing)`,
  }));
}

export function FollowPanel({ model }: { model: FollowModel }) {
  const state = model.state.value;
  if (!state) return null;
  const busy = model.busy;
  const candidates = model.candidates();
  const chosen = candidates.some((c) => c.id === model.newApp.value)
    ? model.newApp.value
    : (candidates[0]?.id ?? '');
  const refused = state.problem !== undefined;
  return (
    <section class="panel wide follow-panel">
      <h3>Follow the application</h3>
      <p class="subtle">
        While an application with a rule has the focus, the mouse behaves as that stored profile:
        its configuration is applied to direct, and direct's own comes back when another application
        gets the focus. While tavrik's own window has the focus no rule applies.
      </p>
      <p class={state.status ? 'follow-status following' : 'follow-status'} aria-live="polite">
        {model.statusLine()}
      </p>
      {refused && (
        <p class="follow-problem" role="alert">
          The rules file is refused until it is mended: {state.problem}
        </p>
      )}
      <label class="check-row follow-pause">
        <input
          type="checkbox"
          checked={state.paused}
          disabled={busy || refused}
          onChange={(event) => void model.setPaused(event.currentTarget.checked)}
        />
        <span>Pause all rules</span>
      </label>
      {state.rules.length === 0 ? (
        <p class="subtle follow-empty">No rules yet.</p>
      ) : (
        <ul class="follow-rules">
          {state.rules.map((rule) => (
            <li key={rule.app}>
              <div class="follow-app">
                <strong>{rule.name || rule.app}</strong>
                <code>{rule.app}</code>
              </div>
              <div class="follow-actions">
                <AppSelect
                  label="Profile"
                  value={rule.profile}
                  options={profileOptions(model)}
                  disabled={busy || refused}
                  onChange={(profile) => void model.setProfile(rule, profile)}
                />
                <button
                  type="button"
                  class="secondary-action"
                  disabled={busy || refused}
                  onClick={() => void model.remove(rule)}
                >
                  Remove
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
      {refused ? null : candidates.length === 0 ? (
        <p class="subtle">
          Applications to add a rule for appear here once they have had the focus since tavrik
          started.
        </p>
      ) : (
        <div class="follow-add">
          <AppSelect
            label="Application"
            value={chosen}
            options={candidates.map((app) => ({
              value: app.id,
              label: app.name && app.name !== app.id ? `${app.name} (${app.id})` : app.id,
            }))}
            disabled={busy || refused}
            onChange={(id) => (model.newApp.value = id)}
          />
          <div class="follow-actions">
            <AppSelect
              label="Profile"
              value={model.newProfile.value}
              options={profileOptions(model)}
              disabled={busy || refused}
              onChange={(profile) => (model.newProfile.value = profile)}
            />
            <button
              type="button"
              class="primary-action"
              disabled={busy || refused}
              onClick={() => {
                model.newApp.value = chosen;
                void model.add();
              }}
            >
              Add rule
            </button>
          </div>
        </div>
      )}
    </section>
  );
}
