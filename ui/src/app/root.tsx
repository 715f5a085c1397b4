// The page shell: sidebar with device setup and navigation, top bar, toasts, the profile
// row and the active section; and the scan, connect and profile-switch flows.
import { signal } from '@preact/signals';
import { Fragment, type ComponentType } from 'preact';
import { useEffect } from 'preact/hooks';

import { BasicSection } from './basic_panel';
import { InfoSection } from './button_actions_info';
import { ButtonSection } from './button_panel';
import {
  decodeDeviceList,
  decodeDeviceState,
  type DeviceState,
  type DeviceSummary,
} from './helpers/data';
import { deviceOptionLabel } from './helpers/formatting';
import { PageModel, type Toast } from './helpers/runtime';
import { LedSection } from './led_panel';
import { MacroSection } from './macro_panel';
import { ProfileSection } from './profile_panel';
import type { SectionProps } from './section';
import { AppSelect, type SelectOption } from './select';
import { SensorSection } from './sensor_panel';

export interface SectionEntry {
  key: string;
  label: string;
  component: ComponentType<SectionProps>;
}

export const SECTIONS: SectionEntry[] = [
  { key: 'basic', label: 'Basic', component: BasicSection },
  { key: 'led', label: 'LED', component: LedSection },
  { key: 'button', label: 'Button', component: ButtonSection },
  { key: 'profile', label: 'Profiles', component: ProfileSection },
  { key: 'macro', label: 'Macros', component: MacroSection },
  { key: 'sensor', label: 'Sensor', component: SensorSection },
  { key: 'info', label: 'Info', component: InfoSection },
];

export const NO_DEVICE_LABEL = 'No supported device selected';

// The shell's own state on top of the page-wide values, and its flows.
export class Shell {
  readonly devices = signal<DeviceSummary[]>([]);
  readonly selectedPath = signal('');
  readonly activeSection = signal('basic');
  readonly selectedProfile = signal('direct');
  readonly setupExpanded = signal(false);

  constructor(readonly page: PageModel) {}

  deviceOptions(): SelectOption[] {
    return [
      { value: '', label: NO_DEVICE_LABEL },
      ...this.devices.value.map((d) => ({ value: d.path, label: deviceOptionLabel(d) })),
    ];
  }

  async scan(): Promise<void> {
    const page = this.page;
    page.busy.value = true;
    page.setStatus('Scanning /sys/class/hidraw for Basilisk V3 devices...');
    const result = await page.call('list_supported_devices', {}, decodeDeviceList);
    if (!result.ok) {
      page.setStatus(result.error);
    } else {
      this.devices.value = result.value;
      const first = result.value[0];
      if (!first) {
        this.selectedPath.value = '';
        page.setStatus('No supported Razer hidraw devices found.');
      } else {
        this.selectedPath.value = first.path;
        page.setStatus(`Found supported device. Connecting to ${first.path}...`);
        await this.connectTo(first.path);
      }
    }
    page.busy.value = false;
  }

  async connect(): Promise<void> {
    const path = this.selectedPath.value;
    if (path === '') {
      this.page.setStatus('Select a device path before connecting.');
      return;
    }
    this.page.busy.value = true;
    this.page.setStatus(`Connecting to ${path}...`);
    await this.connectTo(path);
    this.page.busy.value = false;
  }

  private async connectTo(path: string): Promise<void> {
    const result = await this.page.call('connect_device', { path }, decodeDeviceState);
    if (result.ok) {
      this.page.replaceDeviceState(result.value);
      this.page.setStatus(`Connected to ${result.value.device.supportedName}.`);
    } else {
      this.page.setStatus(result.error);
    }
  }

  async selectProfile(profile: string): Promise<void> {
    const page = this.page;
    this.selectedProfile.value = profile;
    page.busy.value = true;
    page.setStatus(`Loading ${profile} profile...`);
    const result = await page.call('refresh_device_state', { profile }, decodeDeviceState);
    if (result.ok) {
      page.replaceDeviceState(result.value);
      page.setStatus('Profile settings loaded.');
    } else {
      page.setStatus(result.error);
    }
    page.busy.value = false;
  }
}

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
        onClick={() => (shell.setupExpanded.value = !shell.setupExpanded.value)}
      >
        <span>{state ? state.device.supportedName : 'Select device'}</span>
        <span class="device-setup-arrow">v</span>
      </button>
      <div class="device-setup-body">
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

function Sidebar({ shell }: { shell: Shell }) {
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
      <nav>
        {SECTIONS.map((section) => (
          <button
            type="button"
            key={section.key}
            class={section.key === active ? 'active' : undefined}
            onClick={() => (shell.activeSection.value = section.key)}
          >
            {section.label}
          </button>
        ))}
      </nav>
    </aside>
  );
}

function ProfileRow({ shell, state }: { shell: Shell; state: DeviceState }) {
  const selected = shell.selectedProfile.value;
  return (
    <div class="profile-row">
      <span>Profile</span>
      <div class="segments">
        {state.profiles.map((profile) => (
          <button
            type="button"
            key={profile}
            class={profile === selected ? 'active' : undefined}
            onClick={() => void shell.selectProfile(profile)}
          >
            {profile}
          </button>
        ))}
      </div>
    </div>
  );
}

function EmptyState() {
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

// The profile row and the active section, built anew (fresh section state, opening loads
// again) whenever the section changes or the device state is replaced.
function Content({ shell }: { shell: Shell }) {
  const page = shell.page;
  const state = page.deviceState.value;
  if (!state) return <EmptyState />;
  const active = shell.activeSection.value;
  const entry = SECTIONS.find((s) => s.key === active);
  const build = `${active}:${page.stateVersion.value}`;
  return (
    <Fragment key={build}>
      <ProfileRow shell={shell} state={state} />
      {entry ? (
        <entry.component page={page} device={state} profile={shell.selectedProfile.peek()} />
      ) : (
        <UnknownSection />
      )}
    </Fragment>
  );
}

export function App({ shell }: { shell: Shell }) {
  const page = shell.page;
  useEffect(() => {
    void shell.scan();
  }, [shell]);
  const state = page.deviceState.value;
  return (
    <div class="app-shell">
      <Sidebar shell={shell} />
      <main class="workspace">
        <header class="topbar">
          <div>
            <p class="eyebrow">{state ? state.device.productName : 'Onboard configuration'}</p>
            <h2>{state ? state.device.supportedName : 'No device connected'}</h2>
          </div>
        </header>
        <div class="toast-region" aria-live="polite" aria-atomic="false">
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
