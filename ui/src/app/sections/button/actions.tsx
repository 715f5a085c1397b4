// The action tables of the Button section and the Info section.
import { signal } from '@preact/signals';
import { useEffect, useRef } from 'preact/hooks';

import type { DebugLogEntry, DeviceState, InfoState, JsonValue } from '../../../bridge/records';
import { hex4, RAZER_VENDOR_ID } from '../../formats/device_ids';
import {
  batteryClass,
  batteryStatusText,
  flashFigures,
  formatReply,
  logLine,
  parseArgumentBytes,
  parseRawCommand,
} from '../info/rules';
import { defineSection, type SectionContext } from '../section';
import type { SelectOption } from '../../widgets/select';

// ---------------------------------------------------------------------------------------
// Button section: the assignable buttons, the categories of action, the payload a category
// starts from and the choices its editor offers. Tables only; the rules that edit payloads
// live in payload.ts.
// ---------------------------------------------------------------------------------------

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

// ------------------------------ end of the Button section's tables ---------------------

// ---- Info section ----------------------------------------------------------------------
// The page's diagnostic view: identity, battery and flash storage, one raw report, and the
// debug log. It works quietly: no busy flag, no status messages; failures leave what is
// shown as it was (a raw report's failure shows in its Response field).

export const BATTERY_POLL_MS = 30_000;
export const INITIAL_RAW_COMMAND = '0x0082';

export class InfoModel {
  readonly info = signal<InfoState | null>(null);
  readonly resetArmed = signal(false);
  readonly commandText = signal(INITIAL_RAW_COMMAND);
  readonly argumentText = signal('');
  readonly responseText = signal('');
  readonly log = signal<DebugLogEntry[]>([]);

  constructor(private readonly ctx: SectionContext) {
    ctx.scope.every(BATTERY_POLL_MS, () => void this.pollBattery());
  }

  get device(): DeviceState {
    return this.ctx.device;
  }

  open() {
    return Promise.all([this.loadInfo(), this.refreshLog()]);
  }

  async loadInfo(): Promise<void> {
    const result = await this.ctx.page.call('get_info_state');
    if (result.ok) this.info.value = result.value;
  }

  // Copies the battery figures into the info state held; storage figures are not reloaded.
  async pollBattery(): Promise<void> {
    const result = await this.ctx.page.call('get_battery_state');
    const info = this.info.peek();
    if (!result.ok || !info) return;
    this.info.value = {
      ...info,
      batteryPercent: result.value.percent,
      batteryCharging: result.value.charging,
    };
  }

  // The first press arms the reset; the press on "Confirm Reset Flash" erases the macro
  // flash. A failed reset stays armed.
  async resetFlash(): Promise<void> {
    if (!this.resetArmed.peek()) {
      this.resetArmed.value = true;
      return;
    }
    const result = await this.ctx.page.call('reset_flash');
    if (!result.ok) return;
    this.info.value = result.value;
    this.resetArmed.value = false;
  }

  async send(): Promise<void> {
    const command = parseRawCommand(this.commandText.peek());
    if (command === null) {
      this.responseText.value = 'Invalid command';
      return;
    }
    const args = parseArgumentBytes(this.argumentText.peek());
    const result = await this.ctx.page.call('send_raw_command', { command, args });
    this.responseText.value = result.ok ? formatReply(result.value) : result.error;
  }

  async refreshLog(): Promise<void> {
    const result = await this.ctx.page.call('get_debug_logs');
    if (result.ok) this.log.value = result.value;
  }

  async clearLog(): Promise<void> {
    await this.ctx.page.call('clear_debug_logs');
    await this.refreshLog();
  }
}

function InfoList({ rows, class: className }: { rows: [string, string][]; class: string }) {
  return (
    <dl class={className}>
      {rows.map(([term, value]) => (
        <div key={term}>
          <dt>{term}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function deviceRows(state: DeviceState): [string, string][] {
  const device = state.device;
  return [
    ['Model', device.supportedName],
    ['Product', device.productName],
    ['Manufacturer', device.manufacturer ?? 'Unknown'],
    ['Serial', state.serial],
    ['USB ID', `${hex4(RAZER_VENDOR_ID)}:${hex4(device.productId)}`],
    ['Firmware', state.firmware],
    ['HID path', device.path],
    ['Interface', device.interfaceNumber === null ? 'Unknown' : String(device.interfaceNumber)],
  ];
}

function BatteryBlock({ percent, charging }: { percent: number; charging: boolean }) {
  return (
    <div class="battery-block">
      <div class="battery-header">
        <span class="battery-label">Battery</span>
        <span class="battery-status">{batteryStatusText(percent, charging)}</span>
      </div>
      <div class="battery-bar" role="img" aria-label={`Battery ${percent} percent`}>
        <div
          class={`battery-fill ${batteryClass(percent, charging)}`}
          style={{ width: `${percent}%` }}
        />
      </div>
    </div>
  );
}

function FlashBlock({ model, info }: { model: InfoModel; info: InfoState }) {
  const flash = flashFigures(info);
  const armed = model.resetArmed.value;
  return (
    <div class="battery-block">
      <div class="flash-bar" role="img" aria-label="Flash usage">
        <div class="flash-segment used" style={{ width: `${flash.used.percent}%` }} />
        <div class="flash-segment available" style={{ width: `${flash.available.percent}%` }} />
        <div class="flash-segment recycled" style={{ width: `${flash.recycled.percent}%` }} />
      </div>
      <div class="flash-summary">
        <span>{flash.used.shown} in use</span>
        <span>{flash.available.shown} available</span>
        <span>{flash.recycled.shown} recycled</span>
      </div>
      <InfoList
        class="info-list info-subgrid"
        rows={[
          ['Flash total', String(flash.total)],
          ['Flash used', String(flash.used.value)],
          ['Flash available', String(flash.available.value)],
          ['Flash recycled', String(flash.recycled.value)],
          ['Macro count', String(info.macroCount)],
        ]}
      />
      <div class="button-actions inline-actions">
        <button
          type="button"
          class={armed ? 'secondary-action danger' : 'secondary-action'}
          onClick={() => void model.resetFlash()}
        >
          {armed ? 'Confirm Reset Flash' : 'Reset Flash'}
        </button>
      </div>
    </div>
  );
}

// The log, oldest first, kept scrolled to the newest line.
function DebugConsole({ entries }: { entries: DebugLogEntry[] }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const node = ref.current;
    if (node) node.scrollTop = node.scrollHeight;
  }, [entries]);
  return (
    // Focusable, so that the keyboard can scroll it too.
    <div class="debug-console" ref={ref} role="log" aria-label="Debug console" tabIndex={0}>
      {entries.map((entry, i) => (
        <div key={i}>{logLine(entry)}</div>
      ))}
    </div>
  );
}

function InfoView({ model }: { model: InfoModel }) {
  const info = model.info.value;
  return (
    <div class="panel-grid">
      <section class="panel wide">
        <h3>Device Info</h3>
        <InfoList class="info-list" rows={deviceRows(model.device)} />
        {info && info.batteryPercent !== null && (
          <BatteryBlock percent={info.batteryPercent} charging={info.batteryCharging === true} />
        )}
        {info && <FlashBlock model={model} info={info} />}
      </section>
      <section class="panel wide">
        <h3>Raw Report</h3>
        <div class="sensor-param-grid">
          <label class="field">
            <span>Command</span>
            <input
              type="text"
              spellcheck={false}
              value={model.commandText.value}
              onInput={(e) => (model.commandText.value = e.currentTarget.value)}
            />
          </label>
          <label class="field">
            <span>Argument Bytes</span>
            <input
              type="text"
              spellcheck={false}
              placeholder="00 00"
              value={model.argumentText.value}
              onInput={(e) => (model.argumentText.value = e.currentTarget.value)}
            />
          </label>
        </div>
        <div class="button-actions inline-actions raw-report-actions">
          <button type="button" class="secondary-action" onClick={() => void model.send()}>
            Send
          </button>
        </div>
        <label class="field">
          <span>Response</span>
          <textarea class="raw-response" readOnly value={model.responseText.value} />
        </label>
      </section>
      <section class="panel wide">
        <div class="panel-header">
          <h3>Debug Console</h3>
          <div class="button-actions inline-actions">
            <button type="button" class="secondary-action" onClick={() => void model.refreshLog()}>
              Refresh
            </button>
            <button
              type="button"
              class="secondary-action danger"
              onClick={() => void model.clearLog()}
            >
              Clear
            </button>
          </div>
        </div>
        <DebugConsole entries={model.log.value} />
      </section>
    </div>
  );
}

export const infoSection = defineSection((ctx) => new InfoModel(ctx), InfoView);
