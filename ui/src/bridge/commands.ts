// SPDX-License-Identifier: GPL-3.0-or-later
// The command table as the page sees it: the argument records the page sends, and every
// command's argument record and result decoder.
import {
  decodeAppProfilesState,
  decodeBatteryState,
  decodeButtonMappingState,
  decodeDebugLogEntry,
  decodeDesktopSettings,
  decodeDeviceState,
  decodeDeviceSummary,
  decodeDiagnosticsFile,
  decodeInfoState,
  decodeLedState,
  decodeList,
  decodeMacroDefinition,
  decodeNull,
  decodeProfileConfigBundle,
  decodeSelfTestReport,
  decodeSensorState,
  decodeSetupFinding,
  u16,
  u8,
  type AppProfilesState,
  type BatteryState,
  type ButtonMappingState,
  type DebugLogEntry,
  type DesktopSettings,
  type Decoder,
  type DeviceState,
  type DeviceSummary,
  type DiagnosticsFile,
  type DpiPair,
  type InfoState,
  type LedRegionState,
  type LedState,
  type MacroDefinition,
  type ProfileConfigBundle,
  type Rgb,
  type SelfTestReport,
  type SensorState,
  type SetupFinding,
} from './records';

// Argument records, one per argument shape, sent with exactly these keys. An optional
// field that is absent is left out of the object.
export interface RawCommandArgs {
  command: number;
  args: number[];
}
export interface ConnectArgs {
  path: string;
}
// Each switch left out stays as it is.
export interface DesktopSettingsArgs {
  notifications?: boolean;
  runInBackground?: boolean;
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
export interface SelfTestArgs {
  write: boolean;
}
export interface BackupArgs {
  path: string;
}
export interface DiagnosticsArgs {
  keepSerial: boolean;
  // Lines added to the report's system part.
  extraLines: string[];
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
  check_setup: { args: void; result: SetupFinding[] };
  run_self_test: { args: SelfTestArgs; result: SelfTestReport };
  restore_self_test_backup: { args: BackupArgs; result: SelfTestReport };
  get_diagnostics: { args: DiagnosticsArgs; result: DiagnosticsFile };
  // The app's own additions to the table: switches to the demo's simulated mouse, and the
  // settings of tavrik on the desktop.
  start_demo: { args: void; result: null };
  get_desktop_settings: { args: void; result: DesktopSettings };
  set_desktop_settings: { args: DesktopSettingsArgs; result: DesktopSettings };
  // The app's own: profiles that follow the application.
  get_app_profiles: { args: void; result: AppProfilesState };
  set_app_profile: {
    args: { app: string; profile: string; name: string };
    result: AppProfilesState;
  };
  remove_app_profile: { args: { app: string }; result: AppProfilesState };
  set_app_profiles_paused: { args: { paused: boolean }; result: AppProfilesState };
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
  check_setup: decodeList(decodeSetupFinding),
  run_self_test: decodeSelfTestReport,
  restore_self_test_backup: decodeSelfTestReport,
  get_diagnostics: decodeDiagnosticsFile,
  start_demo: decodeNull,
  get_desktop_settings: decodeDesktopSettings,
  set_desktop_settings: decodeDesktopSettings,
  get_app_profiles: decodeAppProfilesState,
  set_app_profile: decodeAppProfilesState,
  remove_app_profile: decodeAppProfilesState,
  set_app_profiles_paused: decodeAppProfilesState,
};
