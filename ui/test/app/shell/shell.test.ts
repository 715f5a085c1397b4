// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { NO_DEVICE_LABEL, Shell, STARTUP_WAIT_MS } from '../../../src/app/shell/shell';
import { MockBridge } from '../../../src/bridge/mock';
import { isDemoDevice } from '../../../src/bridge/records';
import { deviceState, ManualClock, pageWith, summary } from '../../fixtures';

function shellWith(bridge: MockBridge) {
  const shell = new Shell(pageWith(bridge));
  const statuses: string[] = [];
  shell.page.status.subscribe((s) => s && statuses.push(s));
  return { shell, statuses, toasts: () => shell.page.toasts.value.map((t) => t.text) };
}

describe('scan', () => {
  it('with no device leaves the empty state and says so', async () => {
    const bridge = new MockBridge().on('list_supported_devices', () => []);
    const { shell, statuses } = shellWith(bridge);
    shell.selectedPath.value = '/dev/hidraw9';
    await shell.scan();
    // Then the setup checks say why (their own tests are in doctor.test.ts).
    assert.deepEqual(bridge.names(), ['list_supported_devices', 'check_setup']);
    assert.equal(shell.selectedPath.value, '');
    assert.equal(shell.page.deviceState.value, null);
    assert.equal(shell.page.busy.value, false);
    assert.deepEqual(statuses, [
      'Scanning /sys/class/hidraw for Basilisk V3 devices...',
      'No supported Razer hidraw devices found.',
    ]);
  });

  it('selects and connects to the first device found', async () => {
    const devices = [
      summary({ path: '/dev/hidraw4' }),
      summary({ path: '/dev/hidraw5', serial: 'S1' }),
    ];
    const bridge = new MockBridge()
      .on('list_supported_devices', () => devices)
      .on('connect_device', () => deviceState());
    const { shell, statuses } = shellWith(bridge);
    await shell.scan();
    assert.deepEqual(bridge.calls.at(-1), {
      name: 'connect_device',
      args: { path: '/dev/hidraw4' },
    });
    assert.equal(shell.selectedPath.value, '/dev/hidraw4');
    assert.deepEqual(shell.page.deviceState.value, deviceState());
    assert.deepEqual(statuses.slice(1), [
      'Found supported device. Connecting to /dev/hidraw4...',
      'Connected to Razer Basilisk V3 Pro (wireless).',
    ]);
    assert.deepEqual(
      shell.deviceOptions().map((o) => o.label),
      [
        NO_DEVICE_LABEL,
        '/dev/hidraw4 - Razer Basilisk V3 Pro (wireless) (1532:00ab)',
        '/dev/hidraw5 - Razer Basilisk V3 Pro (wireless) (1532:00ab) - S1',
      ],
    );
    assert.equal(shell.page.busy.value, false);
  });

  it('shows a failing scan as its error', async () => {
    const bridge = new MockBridge().on('list_supported_devices', () => {
      throw 'Could not read /sys/class/hidraw';
    });
    const { shell, toasts } = shellWith(bridge);
    await shell.scan();
    assert.deepEqual(toasts().at(-1), 'Could not read /sys/class/hidraw');
    assert.equal(shell.page.busy.value, false);
  });
});

describe('start-up', () => {
  const never = () => new Promise<never>(() => {});

  it('is ready to lay out once the first mouse has been asked for its state, not answered', async () => {
    const bridge = new MockBridge()
      .on('list_supported_devices', () => [summary({ path: '/dev/hidraw4' })])
      .on('connect_device', never);
    const shell = new Shell(pageWith(bridge));
    await shell.startUp();
    assert.deepEqual(bridge.names(), ['list_supported_devices', 'connect_device']);
    assert.equal(shell.page.deviceState.value, null);
    assert.equal(shell.page.busy.value, true);
  });

  it('is ready once the scan has found no mouse or failed', async () => {
    for (const list of [() => [], () => Promise.reject('Could not read /sys/class/hidraw')]) {
      const bridge = new MockBridge().on('list_supported_devices', list).on('check_setup', never);
      const shell = new Shell(pageWith(bridge));
      await shell.startUp();
      assert.equal(shell.page.busy.value, false);
    }
  });

  it('waits no longer than its limit for a scan that does not answer', async () => {
    const clock = new ManualClock();
    const shell = new Shell(pageWith(new MockBridge().on('list_supported_devices', never), clock));
    let ready = false;
    void shell.startUp().then(() => (ready = true));
    clock.advance(STARTUP_WAIT_MS - 1);
    await Promise.resolve();
    assert.equal(ready, false);
    clock.advance(1);
    await Promise.resolve();
    assert.equal(ready, true);
  });
});

describe('connect', () => {
  it('with nothing selected says so and calls nothing', async () => {
    const bridge = new MockBridge();
    const { shell, toasts } = shellWith(bridge);
    await shell.connect();
    assert.deepEqual(bridge.calls, []);
    assert.deepEqual(toasts(), ['Select a device path before connecting.']);
  });

  it('selects the profile a new connection shows, so that no section writes to another', async () => {
    const bridge = new MockBridge()
      .on('refresh_device_state', (args) => deviceState(String(args.profile)))
      .on('connect_device', () => deviceState('direct'));
    const { shell } = shellWith(bridge);
    shell.page.replaceDeviceState(deviceState());
    await shell.selectProfile('red');
    shell.selectedPath.value = '/dev/hidraw3';
    await shell.connect();
    assert.equal(shell.page.deviceState.value?.basic.profile, 'direct');
    assert.equal(shell.selectedProfile.value, 'direct');
  });

  it('keeps the last device state when a reconnect fails', async () => {
    const bridge = new MockBridge().on('connect_device', () => {
      throw 'Device did not answer';
    });
    const { shell, toasts } = shellWith(bridge);
    const before = deviceState();
    shell.page.replaceDeviceState(before);
    shell.selectedPath.value = '/dev/hidraw3';
    await shell.connect();
    assert.equal(shell.page.deviceState.value, before);
    assert.deepEqual(toasts(), ['Connecting to /dev/hidraw3...', 'Device did not answer']);
    assert.equal(shell.page.busy.value, false);
  });
});

describe('profile switch', () => {
  it('reloads the state for the chosen profile without a toast', async () => {
    const bridge = new MockBridge().on('refresh_device_state', (args) =>
      deviceState(String(args.profile)),
    );
    const { shell, statuses, toasts } = shellWith(bridge);
    shell.page.replaceDeviceState(deviceState());
    const version = shell.page.stateVersion.value;
    await shell.selectProfile('red');
    assert.deepEqual(bridge.calls, [{ name: 'refresh_device_state', args: { profile: 'red' } }]);
    assert.equal(shell.selectedProfile.value, 'red');
    assert.equal(shell.page.deviceState.value?.basic.profile, 'red');
    assert.equal(shell.page.stateVersion.value, version + 1);
    assert.deepEqual(statuses, ['Loading red profile...', 'Profile settings loaded.']);
    assert.deepEqual(toasts(), []);
  });
});

describe('try the demo', () => {
  const demo = summary({ path: 'demo:00ab', productName: 'Razer Basilisk V3 Pro (demo)' });

  it('switches the native side to the demo, then lists and connects as a scan does', async () => {
    const bridge = new MockBridge()
      .on('start_demo', () => null)
      .on('list_supported_devices', () => [demo])
      .on('connect_device', () => deviceState('direct', demo));
    const { shell, statuses } = shellWith(bridge);
    await shell.tryDemo();
    assert.deepEqual(bridge.calls, [
      { name: 'start_demo', args: {} },
      { name: 'list_supported_devices', args: {} },
      { name: 'connect_device', args: { path: 'demo:00ab' } },
    ]);
    assert.equal(shell.selectedPath.value, 'demo:00ab');
    assert.equal(shell.page.deviceState.value?.device.path, 'demo:00ab');
    assert.deepEqual(statuses, [
      'Starting the demo with a simulated mouse...',
      'Found supported device. Connecting to demo:00ab...',
      'Connected to Razer Basilisk V3 Pro (wireless).',
    ]);
    assert.equal(shell.page.busy.value, false);
  });

  it('stops at a failing switch and shows its error', async () => {
    const bridge = new MockBridge().on('start_demo', () => {
      throw 'The demo is not available';
    });
    const { shell, toasts } = shellWith(bridge);
    await shell.tryDemo();
    assert.deepEqual(bridge.names(), ['start_demo']);
    assert.equal(shell.page.deviceState.value, null);
    assert.deepEqual(toasts().at(-1), 'The demo is not available');
    assert.equal(shell.page.busy.value, false);
  });

  it('tells the demo device from real nodes by its path', () => {
    assert.equal(isDemoDevice(demo), true);
    assert.equal(isDemoDevice(summary({ path: '/dev/hidraw3' })), false);
    assert.equal(isDemoDevice(summary({ path: '/dev/demo:00ab' })), false);
  });
});
