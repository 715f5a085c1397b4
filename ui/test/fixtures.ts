// SPDX-License-Identifier: GPL-3.0-or-later
// Records shaped as the backend sends them, for the page's unit tests.
import { PageModel } from '../src/app/page_model';
import type { MockBridge } from '../src/bridge/mock';
import type { DeviceState, DeviceSummary } from '../src/bridge/records';

export function summary(overrides: Partial<DeviceSummary> = {}): DeviceSummary {
  return {
    path: '/dev/hidraw3',
    vendorId: 0x1532,
    productId: 0x00ab,
    productName: 'Razer Basilisk V3 Pro',
    manufacturer: 'Razer',
    serial: null,
    interfaceNumber: 0,
    supportedName: 'Razer Basilisk V3 Pro (wireless)',
    probeGroup: '/sys/devices/usb1/1-2',
    ...overrides,
  };
}

export function deviceState(profile = 'direct', device = summary()): DeviceState {
  return {
    device,
    serial: 'PM2143H00000001',
    firmware: '1.2.0.3',
    profiles: ['direct', 'white', 'red'],
    basic: {
      profile,
      scrollMode: 'tactile',
      scrollAcceleration: false,
      scrollSmartReel: false,
      pollingRateMs: 1,
      dpiXy: [1600, 1600],
      dpiStages: [
        [800, 800],
        [1600, 1600],
      ],
      activeDpiStage: 2,
    },
  };
}

// A scheduler the test runs by hand: tasks run in order of their due time, and a task
// scheduled by a running task runs in the same advance when it falls due within it.
export class ManualClock {
  now = 0;
  private tasks: { due: number; run: () => void }[] = [];
  readonly schedule = (run: () => void, ms: number) => {
    const task = { due: this.now + ms, run };
    this.tasks.push(task);
    return () => {
      this.tasks = this.tasks.filter((t) => t !== task);
    };
  };
  advance(ms: number): void {
    const end = this.now + ms;
    for (;;) {
      const next = this.tasks.filter((t) => t.due <= end).sort((a, b) => a.due - b.due)[0];
      if (!next) break;
      this.tasks = this.tasks.filter((t) => t !== next);
      this.now = next.due;
      next.run();
    }
    this.now = end;
  }
  get pending(): number {
    return this.tasks.length;
  }
}

// A page on a mock bridge whose timers only run when the test advances the clock.
export function pageWith(bridge: MockBridge, clock = new ManualClock()): PageModel {
  return new PageModel({ invoke: bridge.invoke, schedule: clock.schedule });
}
