// SPDX-License-Identifier: GPL-3.0-or-later
// The page shell's model: the device list and the chosen section and profile, the scan,
// connect and profile-switch flows, following the mouse as it is plugged in and unplugged,
// and the section builds with the objects that outlive them.
import { batch, effect, signal, untracked } from '@preact/signals';

import { webviewEvents, type NativeEventSource } from '../../bridge/events';
import type { DeviceState, DeviceSummary } from '../../bridge/records';
import { deviceOptionLabel } from '../formats/device_ids';
import type { Flow, PageModel } from '../page_model';
import { SECTIONS } from '../sections/index';
import {
  Scope,
  type LongLivedKey,
  type SectionBuild,
  type SectionEntry,
} from '../sections/section';
import type { SelectOption } from '../widgets/select';
import { SetupDoctor } from './doctor';
import {
  decideHotplug,
  decodeHotplugEvent,
  findReturningMouse,
  rememberUnplugged,
  type HotplugEvent,
  type UnpluggedMouse,
} from './hotplug';

// The native side's word that a command from outside the page changed the mouse.
export function isDeviceChangedEvent(raw: unknown): boolean {
  return (
    typeof raw === 'object' &&
    raw !== null &&
    (raw as Record<string, unknown>)['event'] === 'changed'
  );
}

export const NO_DEVICE_LABEL = 'No supported device selected';

// How long after the connected mouse goes the setup checks look why.
export const UNPLUGGED_CHECK_DELAY_MS = 1000;

// The longest the page waits at start for its scan to ask a mouse for its state before it
// lays out the shell anyway.
export const STARTUP_WAIT_MS = 50;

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
  // Why no mouse can be used: shown under the empty and unplugged states.
  readonly doctor: SetupDoctor;

  private scanning: Promise<void> | null = null;
  private scanAgain = false;
  private readonly objects = new Map<LongLivedKey<unknown>, unknown>();
  private builds = 0;

  constructor(
    readonly page: PageModel,
    // The sections the sidebar offers, in its order.
    readonly sections: SectionEntry[] = SECTIONS,
    events: NativeEventSource = webviewEvents,
  ) {
    this.doctor = new SetupDoctor(page);
    // Subscribed for the page's life, before the start-up scan.
    events.subscribe((raw) => {
      if (isDeviceChangedEvent(raw)) {
        void this.reloadState();
        return;
      }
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

  // Another program changed the mouse through the app (a client on the session bus): the
  // state is read again and replaces the page's, which rebuilds the section shown, so the
  // page never shows a value the mouse no longer has.
  async reloadState(): Promise<void> {
    const state = this.page.deviceState.peek();
    if (!state) return;
    const profile = this.selectedProfile.peek();
    const read = await this.page.run({
      quiet: true,
      call: (flow) => flow.call('refresh_device_state', { profile }),
    });
    if (!read.ok || this.page.deviceState.peek()?.device.path !== state.device.path) return;
    this.page.replaceDeviceState(read.value);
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
    // The system takes a moment to remove all of a mouse's nodes and sysfs entries; the
    // checks look once it is done, unless the mouse is back by then.
    this.page.schedule(() => {
      if (!this.page.deviceState.peek()) void this.doctor.check();
    }, UNPLUGGED_CHECK_DELAY_MS);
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
    const listed = await this.page.run({
      quiet: true,
      call: (flow) => flow.call('list_supported_devices'),
    });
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

  // The scan at page start. Settles, well before the scan itself, once the page has nothing
  // to gain from waiting before its first layout: the scan has asked the first mouse for its
  // state (the mouse takes about a tenth of a second to give it, which the engine then spends
  // laying out and painting the shell instead of after), or found none, or failed, or
  // STARTUP_WAIT_MS have passed.
  startUp(): Promise<void> {
    const scan = this.scanOnce();
    return new Promise((resolve) => {
      let waiting = true;
      const done = () => {
        if (!waiting) return;
        waiting = false;
        stopWatching();
        cancelWait();
        resolve();
      };
      // The connection request goes out in the same turn as the selection, just after it.
      const stopWatching = effect(() => {
        if (this.selectedPath.value !== '') queueMicrotask(done);
      });
      const cancelWait = this.page.schedule(done, STARTUP_WAIT_MS);
      void scan.then(done);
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

  // Scans and connects to the first mouse found; when none can be connected to, the setup
  // checks say why (not before: at start the page scans first, so that a mouse that works
  // is connected to without them).
  async scan(): Promise<void> {
    await this.page.run({
      progress: 'Scanning /sys/class/hidraw for Basilisk V3 devices...',
      call: (flow) => this.connectFirst(flow),
      onOk: (state) => state && this.connected(state),
      success: connectedText,
    });
    if (!this.page.deviceState.peek()) void this.doctor.check();
  }

  // "Check again" under the empty state: the checks again, and a scan once they find a
  // mouse that answers.
  async checkAgain(): Promise<void> {
    const summary = await this.doctor.check();
    if (summary?.usable && !this.page.deviceState.peek()) await this.scanOnce();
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

  // A new connection shows its own state, of the profile it read (direct): the sections
  // write to the profile selected, so the selection follows, also from a profile the new
  // mouse may not hold.
  private connected(state: DeviceState): void {
    batch(() => {
      this.unplugged.value = null;
      this.selectedProfile.value = state.basic.profile;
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
