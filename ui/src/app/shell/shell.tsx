// The page shell: sidebar with device setup and navigation, top bar, toasts, the profile
// row and the shown section; the scan, connect and profile-switch flows; and the section
// builds with the objects that outlive them.
import { batch, effect, signal, untracked } from '@preact/signals';
import { Fragment } from 'preact';
import { useEffect } from 'preact/hooks';

import { webviewEvents, type EventSource } from '../../bridge/events';
import { basicSection } from '../sections/basic/view';
import { infoSection } from '../sections/info/view';
import { buttonSection } from '../sections/button/view';
import { isDemoDevice, type DeviceState, type DeviceSummary } from '../../bridge/records';
import { deviceOptionLabel } from '../formats/device_ids';
import { PageModel, type Flow, type Toast } from '../page_model';
import {
  decideHotplug,
  decodeHotplugEvent,
  findReturningMouse,
  rememberUnplugged,
  type HotplugEvent,
  type UnpluggedMouse,
} from './hotplug';
import { ledSection } from '../sections/led/view';
import { macroSection } from '../sections/macros/view';
import { profileSection } from '../sections/profiles/view';
import { Scope, type LongLivedKey, type Section, type SectionBuild } from '../sections/section';
import { AppSelect, type SelectOption } from '../widgets/select';
import { sensorSection } from '../sections/sensor/view';

export interface SectionEntry {
  key: string;
  label: string;
  section: Section;
}

export const SECTIONS: SectionEntry[] = [
  { key: 'basic', label: 'Basic', section: basicSection },
  { key: 'led', label: 'LED', section: ledSection },
  { key: 'button', label: 'Button', section: buttonSection },
  { key: 'profile', label: 'Profiles', section: profileSection },
  { key: 'macro', label: 'Macros', section: macroSection },
  { key: 'sensor', label: 'Sensor', section: sensorSection },
  { key: 'info', label: 'Info', section: infoSection },
];

export const NO_DEVICE_LABEL = 'No supported device selected';

// The section shown now: one build, made when the active section changes or the device
// state is replaced, and disposed with its scope when the next one is made.
export interface ShownSection {
  readonly id: number;
  readonly key: string;
  // null for a key that names no section.
  readonly build: SectionBuild | null;
  readonly scope: Scope;
  // Settles when the build's opening loads have finished.
  readonly opened: Promise<void>;
}

// The shell's own state on top of the page-wide values, its flows, the section builds and
// the objects that outlive them.
export class Shell {
  readonly devices = signal<DeviceSummary[]>([]);
  readonly selectedPath = signal('');
  readonly activeSection = signal('basic');
  readonly selectedProfile = signal('direct');
  readonly setupExpanded = signal(false);
  readonly shown = signal<ShownSection | null>(null);
  // The connected mouse that was unplugged, while the page waits for it to come back.
  readonly unplugged = signal<UnpluggedMouse | null>(null);

  private scanning: Promise<void> | null = null;
  private scanAgain = false;
  private readonly objects = new Map<LongLivedKey<unknown>, unknown>();
  private builds = 0;

  constructor(
    readonly page: PageModel,
    private readonly sections: SectionEntry[] = SECTIONS,
    events: EventSource = webviewEvents,
  ) {
    // Subscribed for the page's life, before the start-up scan.
    events.subscribe((raw) => {
      const event = decodeHotplugEvent(raw);
      if (event) void this.onHotplug(event);
    });
    // Lives as long as the shell, that is as long as the page.
    effect(() => {
      const state = page.deviceState.value;
      const key = this.activeSection.value;
      void page.stateVersion.value;
      untracked(() => this.rebuild(state, key));
    });
  }

  // The shell's one object for `key`, made on first use and kept for the page's life.
  longLived<T>(key: LongLivedKey<T>): T {
    if (!this.objects.has(key)) this.objects.set(key, key.create());
    return this.objects.get(key) as T;
  }

  private rebuild(state: DeviceState | null, key: string): void {
    this.shown.peek()?.scope.dispose();
    if (!state) {
      this.shown.value = null;
      return;
    }
    const scope = new Scope(this.page.schedule);
    const entry = this.sections.find((s) => s.key === key);
    const build =
      entry?.section.build({
        page: this.page,
        device: state,
        selectedProfile: this.selectedProfile,
        scope,
        longLived: (k) => this.longLived(k),
      }) ?? null;
    // The opening loads start once the flow that caused the build has finished.
    const opened = Promise.resolve()
      .then(() => {
        if (!scope.disposed) return build?.open();
      })
      .then(
        () => undefined,
        (error) => console.error('The section could not open:', error),
      );
    this.builds += 1;
    this.shown.value = { id: this.builds, key, build, scope, opened };
  }

  deviceOptions(): SelectOption[] {
    return [
      { value: '', label: NO_DEVICE_LABEL },
      ...this.devices.value.map((d) => ({ value: d.path, label: deviceOptionLabel(d) })),
    ];
  }

  // A mouse plugged in or unplugged, as the native side reports it.
  async onHotplug(event: HotplugEvent): Promise<void> {
    const state = this.page.deviceState.peek();
    const action = decideHotplug(
      { connectedPath: state ? state.device.path : null, unplugged: this.unplugged.peek() },
      event,
    );
    switch (action.kind) {
      case 'unplugged':
        if (state) this.lose(state, event.nodes);
        return;
      case 'drop-nodes':
        this.dropNodes(action.nodes);
        return;
      case 'refresh-list':
        await this.refreshList();
        return;
      case 'look-for-unplugged':
        await this.lookForUnplugged();
        return;
      case 'scan':
        await this.scanOnce();
        return;
    }
  }

  // The connected mouse is gone: its sections give way to the unplugged state, and
  // nothing is sent to it any more.
  private lose(state: DeviceState, nodes: string[]): void {
    const gone = rememberUnplugged(
      state.device,
      this.activeSection.peek(),
      this.selectedProfile.peek(),
    );
    batch(() => {
      this.unplugged.value = gone;
      this.page.detach();
      this.dropNodes(nodes);
    });
    this.page.setStatus(`${gone.supportedName} was unplugged.`);
  }

  private dropNodes(nodes: string[]): void {
    const devices = this.devices.peek();
    const kept = devices.filter((d) => !nodes.includes(d.path));
    if (kept.length === devices.length) return;
    batch(() => {
      this.devices.value = kept;
      if (nodes.includes(this.selectedPath.peek())) this.selectedPath.value = kept[0]?.path ?? '';
    });
  }

  // The device list again, without a word: the selection stays when its node does.
  private async refreshList(): Promise<DeviceSummary[] | null> {
    const listed = await this.page.call('list_supported_devices');
    if (!listed.ok) return null;
    batch(() => {
      this.devices.value = listed.value;
      if (!listed.value.some((d) => d.path === this.selectedPath.peek())) {
        this.selectedPath.value = listed.value[0]?.path ?? '';
      }
    });
    return listed.value;
  }

  private async lookForUnplugged(): Promise<void> {
    const devices = await this.refreshList();
    const gone = this.unplugged.peek();
    if (!devices || !gone || this.page.deviceState.peek()) return;
    const back = findReturningMouse(gone, devices);
    if (back) await this.reconnect(gone, back);
  }

  // Connects to the mouse that came back and returns to the section and profile the user
  // was on.
  private async reconnect(gone: UnpluggedMouse, back: DeviceSummary): Promise<void> {
    this.selectedPath.value = back.path;
    await this.page.run({
      progress: `${gone.supportedName} is back. Connecting to ${back.path}...`,
      call: async (flow) => {
        const state = await flow.call('connect_device', { path: back.path });
        if (gone.profile === 'direct' || !state.profiles.includes(gone.profile)) return state;
        return flow.call('refresh_device_state', { profile: gone.profile });
      },
      onOk: (state) => {
        batch(() => {
          this.unplugged.value = null;
          this.activeSection.value = gone.section;
          this.selectedProfile.value = state.basic.profile;
          this.page.attach(state);
        });
      },
      success: (state) => `Reconnected to ${state.device.supportedName}.`,
    });
  }

  // One scan at a time: a mouse arriving during a scan is looked for by one more scan.
  async scanOnce(): Promise<void> {
    if (this.scanning) {
      this.scanAgain = true;
      return;
    }
    do {
      this.scanAgain = false;
      this.scanning = this.scan();
      await this.scanning;
      this.scanning = null;
    } while (this.scanAgain && !this.page.deviceState.peek());
  }

  // Lists the devices and connects to the first one: its state, or null when none is found.
  private async connectFirst(flow: Flow): Promise<DeviceState | null> {
    const devices = await flow.call('list_supported_devices');
    this.devices.value = devices;
    const first = devices[0];
    if (!first) {
      this.selectedPath.value = '';
      return null;
    }
    this.selectedPath.value = first.path;
    flow.progress(`Found supported device. Connecting to ${first.path}...`);
    return flow.call('connect_device', { path: first.path });
  }

  async scan(): Promise<void> {
    await this.page.run({
      progress: 'Scanning /sys/class/hidraw for Basilisk V3 devices...',
      call: (flow) => this.connectFirst(flow),
      onOk: (state) => state && this.connected(state),
      success: connectedText,
    });
  }

  // "Try the demo": the native side switches to its simulated mouse, then the page scans
  // and connects as at start.
  async tryDemo(): Promise<void> {
    await this.page.run({
      progress: 'Starting the demo with a simulated mouse...',
      call: async (flow) => {
        await flow.call('start_demo');
        return this.connectFirst(flow);
      },
      onOk: (state) => state && this.connected(state),
      success: connectedText,
    });
  }

  async connect(): Promise<void> {
    const path = this.selectedPath.value;
    if (path === '') {
      this.page.setStatus('Select a device path before connecting.');
      return;
    }
    await this.page.run({
      progress: `Connecting to ${path}...`,
      call: (flow) => flow.call('connect_device', { path }),
      onOk: (state) => this.connected(state),
      success: (state) => `Connected to ${state.device.supportedName}.`,
    });
  }

  private connected(state: DeviceState): void {
    batch(() => {
      this.unplugged.value = null;
      this.page.attach(state);
    });
  }

  async selectProfile(profile: string): Promise<void> {
    this.selectedProfile.value = profile;
    await this.page.run({
      progress: `Loading ${profile} profile...`,
      call: (flow) => flow.call('refresh_device_state', { profile }),
      onOk: this.page.replaceDeviceState,
      success: 'Profile settings loaded.',
    });
  }
}

function connectedText(state: DeviceState | null): string {
  return state
    ? `Connected to ${state.device.supportedName}.`
    : 'No supported Razer hidraw devices found.';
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
      <nav aria-label="Sections">
        {SECTIONS.map((section) => (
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

// The profile row and the shown section, keyed by the build so that every build gets a
// fresh subtree.
function Content({ shell }: { shell: Shell }) {
  const state = shell.page.deviceState.value;
  const shown = shell.shown.value;
  const gone = shell.unplugged.value;
  if (!state && gone) return <UnpluggedState shell={shell} gone={gone} />;
  if (!state || !shown) return <EmptyState shell={shell} />;
  return (
    <Fragment key={shown.id}>
      <ProfileRow shell={shell} state={state} />
      {shown.build ? shown.build.render() : <UnknownSection />}
    </Fragment>
  );
}

export function App({ shell }: { shell: Shell }) {
  const page = shell.page;
  useEffect(() => {
    void shell.scanOnce();
  }, [shell]);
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
