// SPDX-License-Identifier: GPL-3.0-or-later
// The page shell's view: the sidebar, the top bar, the toasts, and the profile row with the
// shown section (or the empty and unplugged states in its place).
import { Fragment } from 'preact';

import { isDemoDevice, type DeviceState } from '../../bridge/records';
import type { Toast } from '../page_model';
import { ShownBuild } from '../section_build';
import { DoctorFindings } from './doctor_view';
import type { UnpluggedMouse } from './hotplug';
import type { Shell } from './shell';
import { Sidebar } from './sidebar';

function ToastView({ toast, onDismiss }: { toast: Toast; onDismiss: () => void }) {
  return (
    <div class={toast.busy ? 'toast busy' : 'toast'}>
      <span>{toast.text}</span>
      <button type="button" aria-label="Dismiss notification" onClick={onDismiss}>
        x
      </button>
    </div>
  );
}

function ProfileRow({ shell, state }: { shell: Shell; state: DeviceState }) {
  const selected = shell.selectedProfile.value;
  return (
    <div class="profile-row">
      <span id="profile-row-label">Profile</span>
      <div class="segments" role="group" aria-labelledby="profile-row-label">
        {state.profiles.map((profile) => (
          <button
            type="button"
            key={profile}
            class={profile === selected ? 'active' : undefined}
            aria-pressed={profile === selected ? 'true' : 'false'}
            onClick={() => void shell.selectProfile(profile)}
          >
            {profile}
          </button>
        ))}
      </div>
    </div>
  );
}

function EmptyState({ shell }: { shell: Shell }) {
  return (
    <section class="empty-state">
      <h3>Connect to a Basilisk V3 or V3 Pro</h3>
      <p>
        tavrik talks to the mouse through Linux hidraw feature reports via its native backend, not
        through the browser's HID access.
      </p>
      <p>
        If your mouse is connected but does not appear, check that the current user can read and
        write the matching /dev/hidraw node.
      </p>
      <DoctorFindings shell={shell} />
      <div class="demo-offer">
        <button
          type="button"
          class="primary-action"
          disabled={shell.page.busy.value}
          onClick={() => void shell.tryDemo()}
        >
          Try the demo
        </button>
        <p>
          No mouse at hand? The demo opens every section on a simulated mouse inside the app;
          nothing is sent to a real device.
        </p>
      </div>
    </section>
  );
}

function UnpluggedState({ shell, gone }: { shell: Shell; gone: UnpluggedMouse }) {
  return (
    <section class="empty-state unplugged-state">
      <h3>Mouse unplugged</h3>
      <p>
        {gone.supportedName} was unplugged. Plug it in again and tavrik reconnects to it on its own,
        back on the section and profile you were on.
      </p>
      <div class="actions">
        <button
          type="button"
          class="primary-action"
          disabled={shell.page.busy.value}
          onClick={() => void shell.scan()}
        >
          Scan
        </button>
      </div>
      <DoctorFindings shell={shell} />
    </section>
  );
}

function UnknownSection() {
  return (
    <section class="empty-state">
      <h3>Unknown Section</h3>
      <p>Select a section from the sidebar.</p>
    </section>
  );
}

// The profile row and the shown section. A new build of the same section renders into the
// same components, which patch what changed (see `ShownBuild`); another section gets a
// subtree of its own.
function Content({ shell }: { shell: Shell }) {
  (window as any).__mark?.('Content');
  const state = shell.page.deviceState.value;
  const shown = shell.shown.value;
  const gone = shell.unplugged.value;
  if (!state && gone) return <UnpluggedState shell={shell} gone={gone} />;
  if (!state || !shown) return <EmptyState shell={shell} />;
  return (
    <Fragment key={shown.key}>
      <ProfileRow shell={shell} state={state} />
      <ShownBuild.Provider value={shown}>
        {shown.build ? shown.build.render() : <UnknownSection />}
      </ShownBuild.Provider>
    </Fragment>
  );
}

export function App({ shell }: { shell: Shell }) {
  const page = shell.page;
  const state = page.deviceState.value;
  const demo = state !== null && isDemoDevice(state.device);
  return (
    <div class="app-shell">
      <Sidebar shell={shell} />
      <main class="workspace">
        <header class={demo ? 'topbar demo' : 'topbar'}>
          <div>
            <p class="eyebrow">
              {demo
                ? 'Demo: simulated mouse'
                : state
                  ? state.device.productName
                  : 'Onboard configuration'}
            </p>
            <h2>{state ? state.device.supportedName : 'No device connected'}</h2>
          </div>
          {demo && (
            <p class="demo-badge" title="Every change goes to a simulated mouse inside the app">
              Demo
            </p>
          )}
        </header>
        <div class="toast-region" role="status" aria-live="polite" aria-atomic="false">
          {page.toasts.value.map((toast) => (
            <ToastView
              key={String(toast.id)}
              toast={toast}
              onDismiss={() => page.dismiss(toast.id)}
            />
          ))}
        </div>
        <Content shell={shell} />
      </main>
    </div>
  );
}
