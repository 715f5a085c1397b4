// SPDX-License-Identifier: GPL-3.0-or-later
// Recording a macro: key presses and releases and mouse button presses and releases, each
// with the time it happened, turned into the operations of the Macro YAML text. Pure logic:
// the Macros section feeds it the events of its capture area, tests feed it made-up times.
import type { MacroOperationState } from '../../../bridge/records';
import { keyboardUsageForCode } from '../../formats/hid_usage_names';

// One captured input. `time` is in milliseconds on any clock that does not go backwards
// (the events' own `timeStamp`); `repeat` marks a key's auto-repeat; `button` is the
// `MouseEvent.button` number; `focusing` marks the press that gave the capture area the
// focus, which the user meant as a way in, not as part of the macro.
export type RecordedInput =
  | { type: 'keydown' | 'keyup'; code: string; time: number; repeat?: boolean }
  | { type: 'mousedown' | 'mouseup'; button: number; time: number; focusing?: boolean };

export interface DelayOptions {
  // false writes the operations back to back, without a single delay.
  withDelays: boolean;
  // A pause shorter than this is not written on its own: it is carried into the next
  // delay, so the macro's total length stays that of the recording.
  mergeBelowMs: number;
}

export const DEFAULT_MERGE_BELOW_MS = 10;
// The longest value one delay operation holds; longer pauses take several.
export const MAX_DELAY_MS = 0xffff;

// The macro's mouse button flags, indexed by `MouseEvent.button` (0 main, 1 middle,
// 2 secondary, 3 back, 4 forward), and their names in the order the text joins them.
const FLAG_BY_BUTTON = [0x01, 0x04, 0x02, 0x08, 0x10];
const FLAG_NAMES: [number, string][] = [
  [0x01, 'LEFT'],
  [0x02, 'RIGHT'],
  [0x04, 'MIDDLE'],
  [0x08, 'BACKWARD'],
  [0x10, 'FORWARD'],
];

// Button flags as the macro text writes them: set names joined with "|", or "NONE".
export function buttonFlagsText(flags: number): string {
  const names = FLAG_NAMES.filter(([flag]) => flags & flag).map(([, name]) => name);
  return names.length ? names.join('|') : 'NONE';
}

const keyOp = (key: number, isUp: boolean): MacroOperationState => ({
  category: 'keyboard',
  payload: { key, is_up: isUp },
});
const buttonOp = (flags: number): MacroOperationState => ({
  category: 'mouse_button',
  payload: { button: buttonFlagsText(flags) },
});
const delayOp = (value: number): MacroOperationState => ({
  category: 'delay',
  payload: { value },
});

interface Step {
  time: number;
  op: MacroOperationState;
}

// One recording. Every input that changes what is held becomes one operation: a key's
// press and release with its usage, a button press or release as the flags held after it.
// Auto-repeat, a second press of a held key or button and a release of one not held (it
// was pressed before the recording began) change nothing and are not recorded; nor does
// the press that focused the capture area, whose release is then one of a button not held.
export class MacroRecorder {
  private readonly steps: Step[] = [];
  // Keys held down, by usage, in the order they were pressed.
  private readonly keys = new Set<number>();
  // The step that pressed each key held.
  private readonly presses = new Map<number, Step>();
  private buttons = 0;
  private lastTime = -Infinity;
  // Key presses left out because their key has no Keyboard/Keypad usage.
  private readonly unmapped = new Set<string>();
  private unmappedPresses = 0;

  // The events recorded so far.
  get count(): number {
    return this.steps.length;
  }

  // Presses of keys without a usage, which the macro cannot hold.
  get skipped(): number {
    return this.unmappedPresses;
  }

  // Records `input`; true when it became an operation.
  add(input: RecordedInput): boolean {
    const op = this.opFor(input);
    if (!op) return false;
    // A clock that steps back must not give a negative pause.
    const time = Math.max(input.time, this.lastTime);
    this.lastTime = time;
    const step = { time, op };
    this.steps.push(step);
    if (input.type === 'keydown') this.presses.set(keyboardUsageForCode(input.code)!, step);
    return true;
  }

  // Leaves out the press of `code`'s key, which is still held: no press and no release of
  // it are written, and the pauses around it join.
  withdrawHeld(code: string): void {
    const key = keyboardUsageForCode(code);
    const press = key === null ? undefined : this.presses.get(key);
    if (key === null || !press) return;
    this.keys.delete(key);
    this.presses.delete(key);
    this.steps.splice(this.steps.lastIndexOf(press), 1);
  }

  private opFor(input: RecordedInput): MacroOperationState | null {
    switch (input.type) {
      case 'keydown': {
        if (input.repeat) return null;
        const key = keyboardUsageForCode(input.code);
        if (key === null) {
          if (!this.unmapped.has(input.code)) this.unmappedPresses += 1;
          this.unmapped.add(input.code);
          return null;
        }
        if (this.keys.has(key)) return null;
        this.keys.add(key);
        return keyOp(key, false);
      }
      case 'keyup': {
        this.unmapped.delete(input.code);
        const key = keyboardUsageForCode(input.code);
        if (key === null || !this.keys.delete(key)) return null;
        this.presses.delete(key);
        return keyOp(key, true);
      }
      case 'mousedown':
      case 'mouseup': {
        const flag = FLAG_BY_BUTTON[input.button];
        if (flag === undefined) return null;
        const down = input.type === 'mousedown';
        if (down && input.focusing) return null;
        if (Boolean(this.buttons & flag) === down) return null;
        this.buttons = down ? this.buttons | flag : this.buttons & ~flag;
        return buttonOp(this.buttons);
      }
    }
  }

  // The macro recorded so far. Keys and buttons still held are released at the end (the
  // mouse would otherwise leave them held after playing it); delays as `options` say.
  operations(options: DelayOptions): MacroOperationState[] {
    const releases = [...this.keys].map((key) => keyOp(key, true));
    if (this.buttons) releases.push(buttonOp(0));
    const end = this.steps.at(-1)?.time ?? 0;
    const steps = [...this.steps, ...releases.map((op) => ({ time: end, op }))];

    const ops: MacroOperationState[] = [];
    const least = Math.max(1, options.mergeBelowMs);
    // The time the delays written so far reach.
    let mark = steps[0]?.time ?? 0;
    for (const { time, op } of steps) {
      const pause = Math.round(time - mark);
      if (options.withDelays && pause >= least) {
        for (let left = pause; left > 0; left -= MAX_DELAY_MS) {
          ops.push(delayOp(Math.min(left, MAX_DELAY_MS)));
        }
        mark += pause;
      }
      ops.push(op);
    }
    return ops;
  }
}
