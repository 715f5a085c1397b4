// SPDX-License-Identifier: GPL-3.0-or-later
// The Button section's action tables: the assignable buttons, the categories of action, the
// payload a category starts from and the choices its editor offers. Tables only; the rules
// that edit payloads live in payload.ts.
import type { JsonValue } from '../../../bridge/records';
import type { SelectOption } from '../../widgets/select';

// The buttons that can be assigned, in list order (also the part ids of the 3D view).
export const ASSIGNABLE_BUTTONS: SelectOption[] = [
  { value: 'left', label: 'Left' },
  { value: 'right', label: 'Right' },
  { value: 'middle', label: 'Middle' },
  { value: 'wheel_left', label: 'Wheel Left' },
  { value: 'wheel_right', label: 'Wheel Right' },
  { value: 'wheel_up', label: 'Wheel Up' },
  { value: 'wheel_down', label: 'Wheel Down' },
  { value: 'middle_forward', label: 'Scroll Mode' },
  { value: 'middle_backward', label: 'DPI Cycle' },
  { value: 'forward', label: 'Forward' },
  { value: 'backward', label: 'Backward' },
  { value: 'aim', label: 'Aim Trigger' },
  { value: 'bottom', label: 'Profile Button' },
];

export function buttonLabel(button: string): string {
  return ASSIGNABLE_BUTTONS.find((b) => b.value === button)?.label ?? 'Button';
}

// The categories of action, in the order of the category grid.
export const CATEGORIES: SelectOption[] = [
  { value: 'disabled', label: 'Disabled' },
  { value: 'mouse', label: 'Mouse' },
  { value: 'keyboard', label: 'Keyboard' },
  { value: 'macro', label: 'Macro' },
  { value: 'dpi_switch', label: 'DPI Switch' },
  { value: 'profile_switch', label: 'Profile Switch' },
  { value: 'system', label: 'System' },
  { value: 'consumer', label: 'Consumer' },
  { value: 'hypershift_toggle', label: 'Hypershift' },
  { value: 'scroll_mode_toggle', label: 'Scroll Mode' },
  { value: 'custom', label: 'Custom' },
];

// A category's label; a category the page does not know is shown by its own name.
export function categoryLabel(category: string): string {
  return CATEGORIES.find((c) => c.value === category)?.label ?? category;
}

// The payload a category starts from when it is chosen in the grid (a fresh object each
// time: the editor changes it).
export function defaultPayload(category: string): { [key: string]: JsonValue } {
  switch (category) {
    case 'mouse':
      return { fn: 'left', double_click: false, turbo: null };
    case 'keyboard':
      return { key: 4, modifier: [], turbo: null };
    case 'macro':
      return { macro_id: 0, mode: 'macro_fixed', times: 1 };
    case 'dpi_switch':
      return { fn: 'next_loop', stage: 1, dpi: [800, 800] };
    case 'profile_switch':
      return { fn: 'next_loop', profile: 'white' };
    case 'system':
      return { fn: ['power_down'] };
    case 'consumer':
      return { fn: 176 };
    case 'hypershift_toggle':
    case 'scroll_mode_toggle':
      return { fn: 1 };
    case 'custom':
      return { fn_class: 0, fn_value: [] };
    default:
      return {};
  }
}

// Value and label alike.
const plain = (values: string[]): SelectOption[] =>
  values.map((value) => ({ value, label: value }));

export const MOUSE_FUNCTIONS = plain([
  'left',
  'right',
  'middle',
  'backward',
  'forward',
  'wheel_up',
  'wheel_down',
  'wheel_left',
  'wheel_right',
]);

// The modifier names in bit order (bit 0 first); their labels are the keys' HID usage names.
export const MODIFIERS: readonly string[] = [
  'left_control',
  'left_shift',
  'left_alt',
  'left_gui',
  'right_control',
  'right_shift',
  'right_alt',
  'right_gui',
];

export const MACRO_MODES: SelectOption[] = [
  { value: 'macro_fixed', label: 'Fixed repeat' },
  { value: 'macro_hold', label: 'Hold' },
  { value: 'macro_toggle', label: 'Toggle' },
  { value: 'macro_sequence', label: 'Sequence' },
];

export const DPI_SWITCH_ACTIONS: SelectOption[] = [
  { value: 'next', label: 'Next' },
  { value: 'prev', label: 'Previous' },
  { value: 'next_loop', label: 'Next (loop)' },
  { value: 'prev_loop', label: 'Previous (loop)' },
  { value: 'fixed', label: 'Fixed stage' },
  { value: 'aim', label: 'Aim DPI' },
];

export const PROFILE_SWITCH_ACTIONS: SelectOption[] = [
  { value: 'next', label: 'Next' },
  { value: 'prev', label: 'Previous' },
  { value: 'next_loop', label: 'Next (loop)' },
  { value: 'prev_loop', label: 'Previous (loop)' },
  { value: 'fixed', label: 'Fixed profile' },
];

// The stored profiles a profile switch can go to.
export const SWITCH_PROFILES = plain(['white', 'red', 'green', 'blue', 'cyan']);

export const SYSTEM_FUNCTIONS: SelectOption[] = [
  { value: 'power_down', label: 'Power down' },
  { value: 'sleep', label: 'Sleep' },
  { value: 'wake_up', label: 'Wake up' },
];

// The limits of the editors' number fields (the device stores one or two bytes for each).
export interface NumberRange {
  min: number;
  max: number;
  step?: number;
}
export const TURBO_MS: NumberRange = { min: 0, max: 65535 };
export const MACRO_ID: NumberRange = { min: 0, max: 65535 };
export const REPEAT_COUNT: NumberRange = { min: 1, max: 255 };
export const DPI_STAGE: NumberRange = { min: 1, max: 5 };
export const AIM_DPI: NumberRange = { min: 100, max: 25600, step: 100 };
export const CONSUMER_CODE: NumberRange = { min: 0, max: 65535 };
export const TOGGLE_VALUE: NumberRange = { min: 0, max: 255 };
export const CUSTOM_CLASS: NumberRange = { min: 0, max: 255 };

// The turbo interval a newly checked Turbo box starts from.
export const DEFAULT_TURBO_MS = 100;
