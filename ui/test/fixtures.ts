// Records shaped as the backend sends them, for the page's unit tests.
import type { DeviceState, DeviceSummary } from '../src/app/helpers/data';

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

// A scheduler the test runs by hand: tasks sorted by due time.
export class ManualClock {
  now = 0;
  private tasks: { due: number; run: () => void }[] = [];
  readonly schedule = (run: () => void, ms: number) => {
    this.tasks.push({ due: this.now + ms, run });
  };
  advance(ms: number): void {
    this.now += ms;
    const due = this.tasks.filter((t) => t.due <= this.now).sort((a, b) => a.due - b.due);
    this.tasks = this.tasks.filter((t) => t.due > this.now);
    for (const task of due) task.run();
  }
}
