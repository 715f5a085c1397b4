// SPDX-License-Identifier: GPL-3.0-or-later
// The Info section's panel "tavrik on this desktop": its two switches.
import { DESKTOP_SWITCHES, problemText, type DesktopModel } from './desktop';

export function DesktopPanel({ model }: { model: DesktopModel }) {
  const settings = model.settings.value;
  if (!settings) return null;
  const problem = problemText(settings);
  return (
    <section class="panel wide desktop-panel">
      <h3>tavrik on this desktop</h3>
      <div class="desktop-switches">
        {DESKTOP_SWITCHES.map((s) => (
          <label class="desktop-switch" key={s.key}>
            <input
              type="checkbox"
              role="switch"
              checked={settings[s.key]}
              disabled={model.writing.value !== null}
              onChange={(e) => {
                const wanted = e.currentTarget.checked;
                // Shows what the app holds until it answers.
                e.currentTarget.checked = settings[s.key];
                void model.set(s.key, wanted);
              }}
            />
            <span class="desktop-switch-text">
              <span class="desktop-switch-label">{s.label}</span>
              <span class="subtle">{s.detail}</span>
            </span>
          </label>
        ))}
      </div>
      {problem && (
        <p class="subtle attention" role="status">
          {problem}
        </p>
      )}
    </section>
  );
}
