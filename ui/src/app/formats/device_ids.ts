// SPDX-License-Identifier: GPL-3.0-or-later
// How the page writes a device's USB ids (four hexadecimal digits) and names a device in the
// device list.
import type { DeviceSummary } from '../../bridge/records';

export const RAZER_VENDOR_ID = 0x1532;

// Four lower-case hexadecimal digits (0x99 -> "0099").
export function hex4(value: number): string {
  return (value & 0xffff).toString(16).padStart(4, '0');
}

// "{path} - {supportedName} (1532:{productId})", plus " - {serial}" when the device
// reports one.
export function deviceOptionLabel(device: DeviceSummary): string {
  const base = `${device.path} - ${device.supportedName} (${hex4(RAZER_VENDOR_ID)}:${hex4(device.productId)})`;
  return device.serial ? `${base} - ${device.serial}` : base;
}
