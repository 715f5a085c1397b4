// The page's copies of the backend records (same JSON keys as the backend sends them) with
// their decoders, the argument records the page sends, and the command table as the page
// sees it: every command's argument record and result decoder.

export const PROFILE_KEYS = ['direct', 'white', 'red', 'green', 'blue', 'cyan'] as const;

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

function decodeList<T>(inner: Decoder<T>): Decoder<T[]> {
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

const decodeNull: Decoder<null> = (value, path = '') => {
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

const u8 = decodeUint(0xff);
const u16 = decodeUint(0xffff);
const u32 = decodeUint(0xffffffff);

const decodeDeviceSummary = decodeRecord<DeviceSummary>({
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

const decodeDeviceState = decodeRecord<DeviceState>({
  device: decodeDeviceSummary,
  serial: decodeString,
  firmware: decodeString,
  profiles: decodeList(decodeString),
  basic: decodeBasicSettings,
});

const decodeInfoState = decodeRecord<InfoState>({
  flashTotal: u32,
  flashFree: u32,
  flashRecycled: u32,
  macroCount: u16,
  batteryPercent: decodeNullable(u8),
  batteryCharging: decodeNullable(decodeBool),
});

const decodeBatteryState = decodeRecord<BatteryState>({
  percent: decodeNullable(u8),
  charging: decodeNullable(decodeBool),
});

const decodeLedRegionState = decodeRecord<LedRegionState>({
  region: decodeString,
  effect: decodeString,
  mode: u8,
  speed: u8,
  colors: decodeList(decodeFixed<Rgb>(3, u8)),
  brightness: u8,
});

const decodeLedState = decodeRecord<LedState>({
  profile: decodeString,
  regions: decodeList(decodeLedRegionState),
});

const decodeSensorState = decodeRecord<SensorState>({
  liftMode: decodeString,
  sensorEnabled: decodeBool,
  deviceMode: decodeString,
  retrievedCalib: decodeList(u8),
  paramA: decodeList(u8),
  paramB: decodeList(u8),
});

const decodeButtonMappingState = decodeRecord<ButtonMappingState>({
  profile: decodeString,
  button: decodeString,
  hypershift: decodeBool,
  category: decodeString,
  payload: decodeJson,
});

const decodeMacroDefinition = decodeRecord<MacroDefinition>({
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

const decodeDebugLogEntry = decodeRecord<DebugLogEntry>({
  timestampMs: decodeUint(Number.MAX_SAFE_INTEGER),
  level: decodeString,
  message: decodeString,
});

// Argument records, one per argument shape, sent with exactly these keys. An optional
// field that is absent is left out of the object.
export interface RawCommandArgs {
  command: number;
  args: number[];
}
export interface ConnectArgs {
  path: string;
}
export interface ProfileArgs {
  profile: string;
}
export interface ScrollModeArgs {
  profile: string;
  mode: string;
}
export interface BoolSettingArgs {
  profile: string;
  enabled: boolean;
}
export interface PollingRateArgs {
  profile: string;
  pollingRateMs: number;
}
export interface DpiStagesArgs {
  profile: string;
  dpiStages: DpiPair[];
  activeStage: number;
}
export interface ProfileMutationArgs {
  profile: string;
  currentProfile: string;
}
export interface DeleteProfileArgs {
  profile: string;
  nextProfile: string;
}
export interface LedProfileArgs {
  profile: string;
}
export interface LedEffectArgs {
  profile: string;
  region: string;
  effect: string;
  mode: number;
  speed: number;
  colors: Rgb[];
}
export interface LedBrightnessArgs {
  profile: string;
  region: string;
  brightness: number;
}
export interface LedApplyAllArgs {
  profile: string;
  regionState: LedRegionState;
}
export interface ButtonMappingQueryArgs {
  profile: string;
  button: string;
  hypershift: boolean;
}
export interface ProfileImportArgs {
  profile: string;
  bundle: ProfileConfigBundle;
}
export interface MacroArgs {
  macroId: number;
}
export interface MacroMutationArgs {
  macroId: number;
  definition: MacroDefinition;
}
export interface LiftModeArgs {
  liftMode: string;
}
export interface SensorParamsArgs {
  paramA: number[];
  paramB: number[];
}

// Every backend command: its argument record (void: none) and its result.
export interface Commands {
  list_supported_devices: { args: void; result: DeviceSummary[] };
  connect_device: { args: ConnectArgs; result: DeviceState };
  refresh_device_state: { args: ProfileArgs; result: DeviceState };
  get_info_state: { args: void; result: InfoState };
  get_battery_state: { args: void; result: BatteryState };
  set_polling_rate: { args: PollingRateArgs; result: DeviceState };
  set_dpi_xy: { args: { profile: string; x: number; y: number }; result: DeviceState };
  set_dpi_stages: { args: DpiStagesArgs; result: DeviceState };
  get_led_state: { args: LedProfileArgs; result: LedState };
  set_led_effect: { args: LedEffectArgs; result: LedState };
  set_led_brightness: { args: LedBrightnessArgs; result: LedState };
  apply_led_to_all_regions: { args: LedApplyAllArgs; result: LedState };
  set_scroll_mode: { args: ScrollModeArgs; result: DeviceState };
  set_scroll_acceleration: { args: BoolSettingArgs; result: DeviceState };
  set_scroll_smart_reel: { args: BoolSettingArgs; result: DeviceState };
  get_sensor_state: { args: void; result: SensorState };
  set_sensor_lift_mode: { args: LiftModeArgs; result: SensorState };
  start_sensor_calibration: { args: void; result: SensorState };
  stop_sensor_calibration: { args: void; result: SensorState };
  set_sensor_params: { args: SensorParamsArgs; result: SensorState };
  create_profile: { args: ProfileMutationArgs; result: DeviceState };
  delete_profile: { args: DeleteProfileArgs; result: DeviceState };
  get_button_mapping: { args: ButtonMappingQueryArgs; result: ButtonMappingState };
  set_button_mapping: { args: { mapping: ButtonMappingState }; result: ButtonMappingState };
  list_macros: { args: void; result: number[] };
  get_macro_definition: { args: MacroArgs; result: MacroDefinition };
  set_macro_definition: { args: MacroMutationArgs; result: number[] };
  delete_macro: { args: MacroArgs; result: number[] };
  reset_macro_flash: { args: void; result: number[] };
  reset_flash: { args: void; result: InfoState };
  export_profile_config: { args: ProfileArgs; result: ProfileConfigBundle };
  import_profile_config: { args: ProfileImportArgs; result: DeviceState };
  get_debug_logs: { args: void; result: DebugLogEntry[] };
  clear_debug_logs: { args: void; result: null };
  send_raw_command: { args: RawCommandArgs; result: number[] };
  // The app's own addition to the table: switches to the demo's simulated mouse.
  start_demo: { args: void; result: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];
// The arguments after the command name: none for a command without arguments.
export type ArgsOf<K extends CommandName> = CommandArgs<K> extends void ? [] : [CommandArgs<K>];

const macroIds = decodeList(u16);

export const RESULT_DECODERS: { [K in CommandName]: Decoder<CommandResult<K>> } = {
  list_supported_devices: decodeList(decodeDeviceSummary),
  connect_device: decodeDeviceState,
  refresh_device_state: decodeDeviceState,
  get_info_state: decodeInfoState,
  get_battery_state: decodeBatteryState,
  set_polling_rate: decodeDeviceState,
  set_dpi_xy: decodeDeviceState,
  set_dpi_stages: decodeDeviceState,
  get_led_state: decodeLedState,
  set_led_effect: decodeLedState,
  set_led_brightness: decodeLedState,
  apply_led_to_all_regions: decodeLedState,
  set_scroll_mode: decodeDeviceState,
  set_scroll_acceleration: decodeDeviceState,
  set_scroll_smart_reel: decodeDeviceState,
  get_sensor_state: decodeSensorState,
  set_sensor_lift_mode: decodeSensorState,
  start_sensor_calibration: decodeSensorState,
  stop_sensor_calibration: decodeSensorState,
  set_sensor_params: decodeSensorState,
  create_profile: decodeDeviceState,
  delete_profile: decodeDeviceState,
  get_button_mapping: decodeButtonMappingState,
  set_button_mapping: decodeButtonMappingState,
  list_macros: macroIds,
  get_macro_definition: decodeMacroDefinition,
  set_macro_definition: macroIds,
  delete_macro: macroIds,
  reset_macro_flash: macroIds,
  reset_flash: decodeInfoState,
  export_profile_config: decodeProfileConfigBundle,
  import_profile_config: decodeDeviceState,
  get_debug_logs: decodeList(decodeDebugLogEntry),
  clear_debug_logs: decodeNull,
  send_raw_command: decodeList(u8),
  start_demo: decodeNull,
};
