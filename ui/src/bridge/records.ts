// SPDX-License-Identifier: GPL-3.0-or-later
// The page's copies of the backend's records, with the same JSON keys as the backend sends
// them, and their decoders.

// Any JSON value: button and macro payloads travel as the backend shapes them.
export type JsonValue =
  null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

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

// The app's settings on the desktop; `problem` says why the settings file was replaced by
// the defaults, when it was.
export interface DesktopSettings {
  notifications: boolean;
  runInBackground: boolean;
  problem?: string;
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

// One check of the setup doctor: its verdict ("ok", "warn" or "fail"), what it found, and
// for a problem the exact steps that fix it (shell commands).
export interface SetupFinding {
  id: string;
  check: string;
  verdict: string;
  detail: string;
  fix: string | null;
  // The node a per-node check looked at.
  node: string | null;
}

// One check of the self-test: "ok", "unsupported" (the mouse says so), "fail", "skipped" or
// "stopped", and how long it took.
export interface SelfTestCheck {
  capability: string;
  command: string;
  args: JsonValue;
  verdict: string;
  timeMs: number;
  detail: string;
}

// A setting the write pass could not put back, and the commands that do.
export interface LeftChanged {
  what: string;
  fix: string;
}

export interface SelfTestReport {
  passed: boolean;
  write: boolean;
  stopped: boolean;
  profile: string | null;
  backupPath: string | null;
  restoreCommand: string | null;
  checks: SelfTestCheck[];
  leftChanged: LeftChanged[];
}

export interface DiagnosticsFile {
  text: string;
  // The name the file is suggested to be saved under.
  fileName: string;
}

// A decoder turns an unknown JSON value into a record or throws a DecodeError naming the
// offending path.
export type Decoder<T> = (value: unknown, path?: string) => T;

class DecodeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'DecodeError';
  }
}

function where(path: string): string {
  return path === '' ? 'the result' : `'${path}'`;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const decodeString: Decoder<string> = (value, path = '') => {
  if (typeof value !== 'string') throw new DecodeError(`Expected text at ${where(path)}`);
  return value;
};

const decodeBool: Decoder<boolean> = (value, path = '') => {
  if (typeof value !== 'boolean') throw new DecodeError(`Expected true or false at ${where(path)}`);
  return value;
};

function decodeUint(max: number): Decoder<number> {
  return (value, path = '') => {
    if (typeof value !== 'number' || !Number.isInteger(value) || value < 0 || value > max) {
      throw new DecodeError(`Expected an integer 0-${max} at ${where(path)}`);
    }
    return value;
  };
}

// null (or a missing key) becomes null.
function decodeNullable<T>(inner: Decoder<T>): Decoder<T | null> {
  return (value, path = '') => (value === null || value === undefined ? null : inner(value, path));
}

// null (or a missing key) becomes an absent field.
function decodeOptional<T>(inner: Decoder<T>): Decoder<T | undefined> {
  return (value, path = '') =>
    value === null || value === undefined ? undefined : inner(value, path);
}

export function decodeList<T>(inner: Decoder<T>): Decoder<T[]> {
  return (value, path = '') => {
    if (!Array.isArray(value)) throw new DecodeError(`Expected a list at ${where(path)}`);
    return value.map((item, i) => inner(item, `${path}[${i}]`));
  };
}

// A list of exactly `size` numbers, such as a DPI pair or a colour.
function decodeFixed<T extends number[]>(size: number, inner: Decoder<number>): Decoder<T> {
  return (value, path = '') => {
    if (!Array.isArray(value) || value.length !== size) {
      throw new DecodeError(`Expected a list of ${size} numbers at ${where(path)}`);
    }
    return value.map((item, i) => inner(item, `${path}[${i}]`)) as T;
  };
}

const decodeJson: Decoder<JsonValue> = (value, path = '') => {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (Array.isArray(value)) return value.map((item, i) => decodeJson(item, `${path}[${i}]`));
  if (isObject(value)) {
    const out: { [key: string]: JsonValue } = {};
    for (const [key, item] of Object.entries(value)) {
      out[key] = decodeJson(item, path === '' ? key : `${path}.${key}`);
    }
    return out;
  }
  throw new DecodeError(`Expected a JSON value at ${where(path)}`);
};

export const decodeNull: Decoder<null> = (value, path = '') => {
  if (value !== null && value !== undefined)
    throw new DecodeError(`Expected null at ${where(path)}`);
  return null;
};

// Reads the listed keys of an object with their decoders; other keys are ignored, and a
// field that decodes to undefined is left out.
function decodeRecord<T>(fields: { [K in keyof T]-?: Decoder<T[K]> }): Decoder<T> {
  return (value, path = '') => {
    if (!isObject(value)) throw new DecodeError(`Expected an object at ${where(path)}`);
    const out: Partial<T> = {};
    for (const key of Object.keys(fields) as (keyof T & string)[]) {
      const field = fields[key](value[key], path === '' ? key : `${path}.${key}`);
      if (field !== undefined) out[key] = field;
    }
    return out as T;
  };
}

export const u8 = decodeUint(0xff);
export const u16 = decodeUint(0xffff);
const u32 = decodeUint(0xffffffff);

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

const decodeBasicSettings = decodeRecord<BasicSettings>({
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

export const decodeDesktopSettings = decodeRecord<DesktopSettings>({
  notifications: decodeBool,
  runInBackground: decodeBool,
  problem: decodeOptional(decodeString),
});

const decodeLedRegionState = decodeRecord<LedRegionState>({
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

export const decodeSetupFinding = decodeRecord<SetupFinding>({
  id: decodeString,
  check: decodeString,
  verdict: decodeString,
  detail: decodeString,
  fix: decodeNullable(decodeString),
  node: decodeNullable(decodeString),
});

export const decodeSelfTestReport = decodeRecord<SelfTestReport>({
  passed: decodeBool,
  write: decodeBool,
  stopped: decodeBool,
  profile: decodeNullable(decodeString),
  backupPath: decodeNullable(decodeString),
  restoreCommand: decodeNullable(decodeString),
  checks: decodeList(
    decodeRecord<SelfTestCheck>({
      capability: decodeString,
      command: decodeString,
      args: decodeJson,
      verdict: decodeString,
      timeMs: decodeUint(Number.MAX_SAFE_INTEGER),
      detail: decodeString,
    }),
  ),
  leftChanged: decodeList(decodeRecord<LeftChanged>({ what: decodeString, fix: decodeString })),
});

export const decodeDiagnosticsFile = decodeRecord<DiagnosticsFile>({
  text: decodeString,
  fileName: decodeString,
});

// Profiles that follow the application: the rules, the applications that had the focus
// since the app started, and what is followed now (the app's own commands).
export interface AppRule {
  app: string;
  name: string;
  profile: string;
}
export interface FocusedApp {
  id: string;
  name: string;
}
export interface AppProfilesState {
  rules: AppRule[];
  paused: boolean;
  seen: FocusedApp[];
  focused: FocusedApp;
  // "Following Steam: profile red", or empty.
  status: string;
  // The desktop's source of the focus ("x11", "wlroots", "bus"), empty when there is none.
  source: string;
  file: string;
  // Why the rules file is refused (the rules are off until it is mended).
  problem?: string;
}
const decodeFocusedApp = decodeRecord<FocusedApp>({ id: decodeString, name: decodeString });
export const decodeAppProfilesState = decodeRecord<AppProfilesState>({
  rules: decodeList(
    decodeRecord<AppRule>({ app: decodeString, name: decodeString, profile: decodeString }),
  ),
  paused: decodeBool,
  seen: decodeList(decodeFocusedApp),
  focused: decodeFocusedApp,
  status: decodeString,
  source: decodeString,
  file: decodeString,
  problem: decodeOptional(decodeString),
});
