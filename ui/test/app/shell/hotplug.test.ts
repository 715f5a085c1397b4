// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { SECTIONS } from '../../../src/app/sections/index';
import {
  decideHotplug,
  decodeHotplugEvent,
  isSameMouse,
  rememberUnplugged,
  usbPortOf,
  type HotplugEvent,
} from '../../../src/app/shell/hotplug';
import { Shell, UNPLUGGED_CHECK_DELAY_MS } from '../../../src/app/shell/shell';
import { MockBridge, MockEvents } from '../../../src/bridge/mock';
import { deviceState, ManualClock, pageWith, summary } from '../../fixtures';

const PORT_2 = '/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2';
const PORT_3 = '/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3';

function node(path: string, port: string, serial: string | null, productId = 0x00ab) {
  return summary({
    path,
    serial,
    productId,
    probeGroup: port,
  });
}

function event(
  kind: 'added' | 'removed',
  nodes: string[],
  serial: string | null = 'S1',
): HotplugEvent {
  return {
    event: kind,
    node: nodes[0] ?? '',
    nodes,
    model: 'Razer Basilisk V3 Pro (wireless)',
    serial,
    productId: 0xab,
  };
}

describe('hotplug decisions', () => {
  const gone = rememberUnplugged(node('/dev/hidraw1', PORT_2, 'S1'), 'led', 'red');
  const cases: {
    name: string;
    connected: string | null;
    waiting: boolean;
    event: HotplugEvent;
    kind: string;
  }[] = [
    {
      name: 'the connected node goes',
      connected: '/dev/hidraw1',
      waiting: false,
      event: event('removed', ['/dev/hidraw1', '/dev/hidraw0']),
      kind: 'unplugged',
    },
    {
      name: 'a sibling of the connected node goes first',
      connected: '/dev/hidraw0',
      waiting: false,
      event: event('removed', ['/dev/hidraw1', '/dev/hidraw0']),
      kind: 'unplugged',
    },
    {
      name: 'another mouse goes while connected',
      connected: '/dev/hidraw1',
      waiting: false,
      event: event('removed', ['/dev/hidraw2']),
      kind: 'drop-nodes',
    },
    {
      name: 'a mouse goes while nothing is connected',
      connected: null,
      waiting: true,
      event: event('removed', ['/dev/hidraw2']),
      kind: 'drop-nodes',
    },
    {
      name: 'a mouse arrives while connected',
      connected: '/dev/hidraw1',
      waiting: false,
      event: event('added', ['/dev/hidraw2']),
      kind: 'refresh-list',
    },
    {
      name: 'a mouse arrives with nothing connected',
      connected: null,
      waiting: false,
      event: event('added', ['/dev/hidraw2']),
      kind: 'scan',
    },
    {
      name: 'a mouse arrives while waiting for the unplugged one',
      connected: null,
      waiting: true,
      event: event('added', ['/dev/hidraw1']),
      kind: 'look-for-unplugged',
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const action = decideHotplug(
        { connectedPath: c.connected, unplugged: c.waiting ? gone : null },
        c.event,
      );
      assert.equal(action.kind, c.kind);
    });
  }

  it('knows the mouse again by its serial, else by model and USB port', () => {
    const serial = rememberUnplugged(node('/dev/hidraw1', PORT_2, 'S1'), 'basic', 'direct');
    const bare = rememberUnplugged(node('/dev/hidraw1', PORT_2, null), 'basic', 'direct');
    const rows: [string, ReturnType<typeof rememberUnplugged>, ReturnType<typeof node>, boolean][] =
      [
        ['same serial on another port and node', serial, node('/dev/hidraw5', PORT_3, 'S1'), true],
        ['another serial on the same port', serial, node('/dev/hidraw1', PORT_2, 'S2'), false],
        ['no serial now, same port', serial, node('/dev/hidraw1', PORT_2, null), false],
        ['no serials, same model and port', bare, node('/dev/hidraw4', PORT_2, null), true],
        ['no serials, another port', bare, node('/dev/hidraw1', PORT_3, null), false],
        [
          'no serials, another model on the port',
          bare,
          node('/dev/hidraw1', PORT_2, null, 0x0099),
          false,
        ],
      ];
    for (const [name, remembered, device, same] of rows)
      assert.equal(isSameMouse(remembered, device), same, name);
    assert.equal(usbPortOf(PORT_2), PORT_2);
    assert.equal(usbPortOf(''), null);
  });

  it('decodes the pushed events and ignores anything else', () => {
    const raw = {
      event: 'added',
      node: '/dev/hidraw1',
      nodes: ['/dev/hidraw1'],
      model: 'M',
      serial: null,
      productId: 171,
    };
    assert.deepEqual(decodeHotplugEvent(raw), { ...raw });
    for (const bad of [
      null,
      'added',
      { event: 'changed', node: 'x', nodes: [] },
      { event: 'added', node: 1, nodes: [] },
      { event: 'added', node: 'x', nodes: [1] },
    ]) {
      assert.equal(decodeHotplugEvent(bad), null);
    }
  });
});

describe('the shell follows the mouse', () => {
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  function setup(devices: ReturnType<typeof node>[]) {
    let listed = devices;
    const bridge = new MockBridge()
      .on('list_supported_devices', () => listed)
      .on('connect_device', (args) =>
        deviceState(
          'direct',
          listed.find((d) => d.path === args['path']),
        ),
      )
      .on('refresh_device_state', (args) => deviceState(String(args['profile']), listed[0]))
      .on('get_led_state', () => {
        throw 'not needed';
      });
    const events = new MockEvents();
    const clock = new ManualClock();
    const shell = new Shell(
      pageWith(bridge, clock),
      SECTIONS.map((s) => ({
        ...s,
        section: { build: () => ({ model: null, open: () => undefined, render: () => null }) },
      })),
      events,
    );
    return { bridge, clock, events, shell, setListed: (d: typeof devices) => (listed = d) };
  }

  it('connects to a mouse plugged in with nothing connected', async () => {
    const { bridge, events, shell, setListed } = setup([]);
    await shell.scanOnce();
    setListed([node('/dev/hidraw1', PORT_2, 'S1')]);
    events.emit({
      event: 'added',
      node: '/dev/hidraw1',
      nodes: ['/dev/hidraw1'],
      model: 'M',
      serial: 'S1',
      productId: 171,
    });
    await flush();
    // The scan that found nothing asked the setup checks why.
    assert.deepEqual(bridge.names(), [
      'list_supported_devices',
      'check_setup',
      'list_supported_devices',
      'connect_device',
    ]);
    assert.equal(shell.page.deviceState.value?.device.path, '/dev/hidraw1');
  });

  it('shows the unplugged state, sends nothing, and returns to the section and profile', async () => {
    const mouse = node('/dev/hidraw1', PORT_2, 'S1');
    const other = node('/dev/hidraw2', PORT_3, 'S9', 0x0099);
    const { bridge, clock, events, shell, setListed } = setup([mouse, other]);
    await shell.scanOnce();
    shell.activeSection.value = 'led';
    await shell.selectProfile('red');

    setListed([other]);
    events.emit(event('removed', ['/dev/hidraw1']));
    assert.equal(shell.page.deviceState.value, null);
    assert.equal(shell.unplugged.value?.profile, 'red');
    clock.advance(UNPLUGGED_CHECK_DELAY_MS);
    assert.equal(bridge.names().at(-1), 'check_setup', 'the setup checks look a moment later');
    assert.deepEqual(
      shell.devices.value.map((d) => d.path),
      ['/dev/hidraw2'],
    );
    assert.ok(
      shell.page.toasts.value.some(
        (t) => t.text === 'Razer Basilisk V3 Pro (wireless) was unplugged.',
      ),
    );
    const calls = bridge.calls.length;

    // Another mouse arriving is only listed; the page keeps waiting.
    setListed([other, node('/dev/hidraw3', PORT_3, 'S7')]);
    events.emit(event('added', ['/dev/hidraw3'], 'S7'));
    await flush();
    assert.deepEqual(bridge.names().slice(calls), ['list_supported_devices']);
    assert.equal(shell.page.deviceState.value, null);

    shell.activeSection.value = 'info';
    setListed([other, node('/dev/hidraw4', PORT_2, 'S1')]);
    events.emit(event('added', ['/dev/hidraw4']));
    await flush();
    await flush();
    assert.deepEqual(bridge.calls.slice(calls + 1), [
      { name: 'list_supported_devices', args: {} },
      { name: 'connect_device', args: { path: '/dev/hidraw4' } },
      { name: 'refresh_device_state', args: { profile: 'red' } },
    ]);
    assert.equal(shell.unplugged.value, null);
    assert.equal(shell.activeSection.value, 'led');
    assert.equal(shell.selectedProfile.value, 'red');
    assert.equal(shell.page.deviceState.peek()?.basic.profile, 'red');
  });

  it('an answer from the unplugged mouse arriving late does not bring its sections back', async () => {
    const mouse = node('/dev/hidraw1', PORT_2, 'S1');
    const { bridge, events, shell, setListed } = setup([mouse]);
    await shell.scanOnce();
    let answer: (state: unknown) => void = () => undefined;
    bridge.on('refresh_device_state', () => new Promise((resolve) => (answer = resolve)));
    const switching = shell.selectProfile('red');

    setListed([]);
    events.emit(event('removed', ['/dev/hidraw1']));
    answer(deviceState('red', mouse));
    await switching;
    assert.equal(shell.page.deviceState.value, null);
    assert.notEqual(shell.unplugged.value, null);

    // The mouse coming back is still connected to, as if nothing had arrived late.
    bridge.on('refresh_device_state', (args) => deviceState(String(args['profile']), mouse));
    setListed([mouse]);
    events.emit(event('added', ['/dev/hidraw1']));
    await flush();
    await flush();
    assert.equal(shell.unplugged.value, null);
    assert.equal(shell.page.deviceState.peek()?.basic.profile, 'red');
  });

  it('reads the state again when a program outside the page changed the mouse', async () => {
    const mouse = node('/dev/hidraw1', PORT_2, 'S1');
    const { bridge, events, shell } = setup([mouse]);
    await shell.scanOnce();
    await shell.selectProfile('red');
    const version = shell.page.stateVersion.value;
    const calls = bridge.calls.length;
    events.emit({ event: 'changed' });
    await flush();
    assert.deepEqual(bridge.calls.slice(calls), [
      { name: 'refresh_device_state', args: { profile: 'red' } },
    ]);
    assert.equal(shell.page.stateVersion.value, version + 1, 'the section is rebuilt');
    assert.equal(shell.page.busy.value, false);
    assert.deepEqual(
      shell.page.toasts.value.filter((t) => t.text.includes('refresh')),
      [],
    );

    // Nothing connected: nothing to read.
    const { bridge: idle, events: idleEvents } = setup([]);
    const before = idle.calls.length;
    idleEvents.emit({ event: 'changed' });
    await flush();
    assert.equal(idle.calls.length, before);
  });

  it('unplugging a mouse that is not connected changes only the device list', async () => {
    const { bridge, events, shell } = setup([
      node('/dev/hidraw1', PORT_2, 'S1'),
      node('/dev/hidraw2', PORT_3, 'S9'),
    ]);
    await shell.scanOnce();
    const state = shell.page.deviceState.value;
    const calls = bridge.calls.length;
    events.emit(event('removed', ['/dev/hidraw2']));
    assert.equal(shell.page.deviceState.value, state);
    assert.deepEqual(
      shell.devices.value.map((d) => d.path),
      ['/dev/hidraw1'],
    );
    assert.equal(bridge.calls.length, calls);
    assert.equal(shell.unplugged.value, null);
  });
});
