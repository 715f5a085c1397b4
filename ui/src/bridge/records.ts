// The page's copies of the backend's records, with the same JSON keys as the backend sends
// them, and their decoders.
import {
  decodeBool,
  decodeFixed,
  decodeJson,
  decodeList,
  decodeNullable,
  decodeOptional,
  decodeRecord,
  decodeString,
  decodeUint,
  u16,
  u32,
  u8,
  type JsonValue,
} from './decode';

// Button and macro payloads travel as the backend shapes them.
export type { JsonValue };

export type DpiPair = [number, number];
export type Rgb = [number, number, number];

export interface DeviceSummary {
  path: string;
  vendorId: number;
  productId: number;
  productName: string;
  manufacturer: string | null;
  serial: string | null;
  interfaceNumber: number | null;
  supportedName: string;
  probeGroup: string;
}

// The demo's simulated mouse is listed under a path of its own ("demo:00ab"), never a
// /dev node, so the page can say plainly that it is not a real mouse.
export function isDemoDevice(device: DeviceSummary): boolean {
  return device.path.startsWith('demo:');
}

export interface BasicSettings {
  profile: string;
  scrollMode: string;
  scrollAcceleration: boolean;
  scrollSmartReel: boolean;
  pollingRateMs: number;
  dpiXy: DpiPair;
  dpiStages: DpiPair[];
  activeDpiStage: number;
}

export interface DeviceState {
  device: DeviceSummary;
  serial: string;
  firmware: string;
  profiles: string[];
  basic: BasicSettings;
}

export interface InfoState {
  flashTotal: number;
  flashFree: number;
  flashRecycled: number;
  macroCount: number;
  batteryPercent: number | null;
  batteryCharging: boolean | null;
}

export interface BatteryState {
  percent: number | null;
  charging: boolean | null;
}

export interface LedRegionState {
  region: string;
  effect: string;
  mode: number;
  speed: number;
  colors: Rgb[];
  brightness: number;
}

export interface LedState {
  profile: string;
  regions: LedRegionState[];
}

export interface SensorState {
  liftMode: string;
  sensorEnabled: boolean;
  deviceMode: string;
  retrievedCalib: number[];
  paramA: number[];
  paramB: number[];
}

export interface ButtonMappingState {
  profile: string;
  button: string;
  hypershift: boolean;
  category: string;
  payload: JsonValue;
}

export interface MacroOperationState {
  category: string;
  payload: JsonValue;
}

// `macroInfoHex` is absent when the device has none (the backend sends null); as an
// argument it is left out when there is none to send.
export interface MacroDefinition {
  macroId: number;
  macroInfoHex?: string;
  operations: MacroOperationState[];
}

export interface ProfileConfigBundle {
  basic: BasicSettings;
  buttonMappings: ButtonMappingState[];
  led: LedState;
  profileInfoHex: string | null;
}

export interface DebugLogEntry {
  timestampMs: number;
  level: string;
  message: string;
}

export const decodeDeviceSummary = decodeRecord<DeviceSummary>({
  path: decodeString,
  vendorId: u16,
  productId: u16,
  productName: decodeString,
  manufacturer: decodeNullable(decodeString),
  serial: decodeNullable(decodeString),
  interfaceNumber: decodeNullable(u8),
  supportedName: decodeString,
  probeGroup: decodeString,
});

export const decodeBasicSettings = decodeRecord<BasicSettings>({
  profile: decodeString,
  scrollMode: decodeString,
  scrollAcceleration: decodeBool,
  scrollSmartReel: decodeBool,
  pollingRateMs: u8,
  dpiXy: decodeFixed<DpiPair>(2, u16),
  dpiStages: decodeList(decodeFixed<DpiPair>(2, u16)),
  activeDpiStage: u8,
});

export const decodeDeviceState = decodeRecord<DeviceState>({
  device: decodeDeviceSummary,
  serial: decodeString,
  firmware: decodeString,
  profiles: decodeList(decodeString),
  basic: decodeBasicSettings,
});

export const decodeInfoState = decodeRecord<InfoState>({
  flashTotal: u32,
  flashFree: u32,
  flashRecycled: u32,
  macroCount: u16,
  batteryPercent: decodeNullable(u8),
  batteryCharging: decodeNullable(decodeBool),
});

export const decodeBatteryState = decodeRecord<BatteryState>({
  percent: decodeNullable(u8),
  charging: decodeNullable(decodeBool),
});

export const decodeLedRegionState = decodeRecord<LedRegionState>({
  region: decodeString,
  effect: decodeString,
  mode: u8,
  speed: u8,
  colors: decodeList(decodeFixed<Rgb>(3, u8)),
  brightness: u8,
});

export const decodeLedState = decodeRecord<LedState>({
  profile: decodeString,
  regions: decodeList(decodeLedRegionState),
});

export const decodeSensorState = decodeRecord<SensorState>({
  liftMode: decodeString,
  sensorEnabled: decodeBool,
  deviceMode: decodeString,
  retrievedCalib: decodeList(u8),
  paramA: decodeList(u8),
  paramB: decodeList(u8),
});

export const decodeButtonMappingState = decodeRecord<ButtonMappingState>({
  profile: decodeString,
  button: decodeString,
  hypershift: decodeBool,
  category: decodeString,
  payload: decodeJson,
});

export const decodeMacroDefinition = decodeRecord<MacroDefinition>({
  macroId: u16,
  macroInfoHex: decodeOptional(decodeString),
  operations: decodeList(
    decodeRecord<MacroOperationState>({ category: decodeString, payload: decodeJson }),
  ),
});

// Also reads a bundle the user pasted (as parsed from its text): the errors name the
// offending key.
export const decodeProfileConfigBundle = decodeRecord<ProfileConfigBundle>({
  basic: decodeBasicSettings,
  buttonMappings: decodeList(decodeButtonMappingState),
  led: decodeLedState,
  profileInfoHex: decodeNullable(decodeString),
});

export const decodeDebugLogEntry = decodeRecord<DebugLogEntry>({
  timestampMs: decodeUint(Number.MAX_SAFE_INTEGER),
  level: decodeString,
  message: decodeString,
});
