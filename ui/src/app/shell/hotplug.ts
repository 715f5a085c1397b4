// SPDX-License-Identifier: GPL-3.0-or-later
// Following the mouse as it is plugged in and unplugged: the events the native side pushes,
// what the page does about each, and how it recognises the mouse it lost when it returns.
import type { DeviceSummary } from '../../bridge/records';

export interface HotplugEvent {
  event: 'added' | 'removed';
  // The mouse's preferred node, and all of its nodes.
  node: string;
  nodes: string[];
  model: string;
  serial: string | null;
  productId: number;
}

// The event, or null for anything else on the channel.
export function decodeHotplugEvent(raw: unknown): HotplugEvent | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const r = raw as Record<string, unknown>;
  if (r['event'] !== 'added' && r['event'] !== 'removed') return null;
  const nodes = r['nodes'];
  if (typeof r['node'] !== 'string' || !Array.isArray(nodes)) return null;
  if (!nodes.every((n): n is string => typeof n === 'string')) return null;
  return {
    event: r['event'],
    node: r['node'],
    nodes,
    model: typeof r['model'] === 'string' ? r['model'] : '',
    serial: typeof r['serial'] === 'string' ? r['serial'] : null,
    productId: typeof r['productId'] === 'number' ? r['productId'] : 0,
  };
}

// What the page keeps of a connected mouse that was unplugged, to know it again and to
// return where the user was.
export interface UnpluggedMouse {
  supportedName: string;
  productId: number;
  serial: string | null;
  // The USB device's sysfs path (the port it was plugged into), or null.
  usbPort: string | null;
  section: string;
  profile: string;
}

// The USB device a node belongs to: discovery's probe group, which is the USB device's
// sysfs directory (the same for every interface of one mouse) wherever there is one.
export function usbPortOf(probeGroup: string): string | null {
  return probeGroup === '' ? null : probeGroup;
}

export function rememberUnplugged(
  device: DeviceSummary,
  section: string,
  profile: string,
): UnpluggedMouse {
  return {
    supportedName: device.supportedName,
    productId: device.productId,
    serial: device.serial,
    usbPort: usbPortOf(device.probeGroup),
    section,
    profile,
  };
}

// The same mouse: the same serial; without one, the same model on the same USB port.
export function isSameMouse(gone: UnpluggedMouse, device: DeviceSummary): boolean {
  if (gone.serial !== null || device.serial !== null) return gone.serial === device.serial;
  return (
    device.productId === gone.productId &&
    gone.usbPort !== null &&
    usbPortOf(device.probeGroup) === gone.usbPort
  );
}

// The first listed node of the mouse that was unplugged, if it is back.
export function findReturningMouse(
  gone: UnpluggedMouse,
  devices: DeviceSummary[],
): DeviceSummary | undefined {
  return devices.find((d) => isSameMouse(gone, d));
}

export type HotplugAction =
  // Nothing connected and nothing waited for: scan and connect, as at start-up.
  | { kind: 'scan' }
  // The connected mouse went away.
  | { kind: 'unplugged' }
  // A mouse arrived while the page waits for the one it lost: list, and reconnect if it is
  // that one.
  | { kind: 'look-for-unplugged' }
  // Another mouse arrived while connected: list the devices again.
  | { kind: 'refresh-list' }
  // A mouse that is not connected went away: drop its nodes from the list.
  | { kind: 'drop-nodes'; nodes: string[] };

export interface HotplugSituation {
  // The node of the live connection, or null.
  connectedPath: string | null;
  unplugged: UnpluggedMouse | null;
}

export function decideHotplug(situation: HotplugSituation, event: HotplugEvent): HotplugAction {
  const { connectedPath, unplugged } = situation;
  if (event.event === 'removed') {
    if (connectedPath !== null && event.nodes.includes(connectedPath)) return { kind: 'unplugged' };
    return { kind: 'drop-nodes', nodes: event.nodes };
  }
  if (connectedPath !== null) return { kind: 'refresh-list' };
  if (unplugged !== null) return { kind: 'look-for-unplugged' };
  return { kind: 'scan' };
}
