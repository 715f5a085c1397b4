// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar: the brand, the device setup (scan, the device list, connect), collapsed once
// a mouse is connected, and the navigation between the sections the shell was given.
import { AppSelect } from '../widgets/select';
import type { Shell } from './shell';

function DeviceSetup({ shell }: { shell: Shell }) {
  const page = shell.page;
  const state = page.deviceState.value;
  const busy = page.busy.value;
  let classes = 'device-setup';
  if (state) classes += ' connected';
  if (state && !shell.setupExpanded.value) classes += ' collapsed';
  return (
    <div class={classes}>
      <button
        type="button"
        class="device-setup-toggle"
        aria-expanded={shell.setupExpanded.value ? 'true' : 'false'}
        aria-controls="device-setup-body"
        onClick={() => (shell.setupExpanded.value = !shell.setupExpanded.value)}
      >
        <span>{state ? state.device.supportedName : 'Select device'}</span>
        <span class="device-setup-arrow" aria-hidden="true" />
      </button>
      <div class="device-setup-body" id="device-setup-body">
        <button
          type="button"
          class="primary-action"
          disabled={busy}
          onClick={() => void shell.scan()}
        >
          Scan
        </button>
        <AppSelect
          label="Device"
          value={shell.selectedPath.value}
          options={shell.deviceOptions()}
          onChange={(path) => (shell.selectedPath.value = path)}
        />
        <button
          type="button"
          class="primary-action"
          disabled={busy}
          onClick={() => void shell.connect()}
        >
          Connect
        </button>
      </div>
    </div>
  );
}

export function Sidebar({ shell }: { shell: Shell }) {
  const active = shell.activeSection.value;
  return (
    <aside class="sidebar">
      <div class="brand">
        <img src="/public/app-icon.png" alt="" />
        <div>
          <h1>Razer Basilisk V3</h1>
          <p>Onboard memory tools</p>
        </div>
      </div>
      <DeviceSetup shell={shell} />
      <nav aria-label="Sections">
        {shell.sections.map((section) => (
          <button
            type="button"
            key={section.key}
            class={section.key === active ? 'active' : undefined}
            aria-current={section.key === active ? 'page' : undefined}
            onClick={() => (shell.activeSection.value = section.key)}
          >
            {section.label}
          </button>
        ))}
      </nav>
    </aside>
  );
}
