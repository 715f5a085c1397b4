// SPDX-License-Identifier: GPL-3.0-or-later
// Command calls, the page-wide busy flag, status message and toasts, the flow
// helper every device operation of the page goes through, and the write helper built on it.
import { batch, signal } from '@preact/signals';

import {
  RESULT_DECODERS,
  type ArgsOf,
  type CommandName,
  type CommandResult,
} from '../bridge/commands';
import { errorText, webviewInvoke, type Invoke } from '../bridge/index';
import type { DeviceState } from '../bridge/records';

export type CallResult<T> = { ok: true; value: T } | { ok: false; error: string };

// The argument record as the JSON object sent: absent (undefined) fields are left out.
function argumentObject(args: object | undefined): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args ?? {})) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

// Calls one command and decodes its answer; a decoding failure is an error whose text is
// the decoder's message.
async function callCommand<K extends CommandName>(
  invoke: Invoke,
  name: K,
  ...args: ArgsOf<K>
): Promise<CallResult<CommandResult<K>>> {
  let raw: unknown;
  try {
    raw = await invoke(name, argumentObject(args[0] as object | undefined));
  } catch (reason) {
    return { ok: false, error: errorText(reason) };
  }
  try {
    return { ok: true, value: RESULT_DECODERS[name](raw) as CommandResult<K> };
  } catch (reason) {
    return { ok: false, error: errorText(reason) };
  }
}

const QUIET_PREFIXES = ['loading ', 'reloading ', 'writing '];
const QUIET_SUFFIXES = [' loaded.', ' reloaded.'];

// Whether a status text raises a toast: progress texts and routine confirmations do not.
export function raisesToast(text: string): boolean {
  const trimmed = text.trim();
  if (trimmed === '') return false;
  const lower = trimmed.toLowerCase();
  if (QUIET_PREFIXES.some((p) => lower.startsWith(p))) return false;
  if (QUIET_SUFFIXES.some((s) => lower.endsWith(s))) return false;
  return true;
}

export const BUSY_TOAST_MS = 3000;
export const TOAST_MS = 4500;

export interface Toast {
  id: bigint;
  text: string;
  busy: boolean;
}

export type Cancel = () => void;
// Runs `run` once after `ms` milliseconds unless cancelled first.
export type Schedule = (run: () => void, ms: number) => Cancel;

export const timerSchedule: Schedule = (run, ms) => {
  const id = setTimeout(run, ms);
  return () => clearTimeout(id);
};

// Thrown inside a flow to end it with `message` as its error text.
export class FlowFailure extends Error {}

// What a flow's body can do besides computing its value.
export interface Flow {
  // Calls a command; a failure ends the flow with the command's error text.
  call<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<CommandResult<K>>;
  // Shows a further progress text (nothing in a quiet flow).
  progress(text: string): void;
  // Ends the flow with this error text.
  fail(text: string): never;
}

// Write `call` before `success` and `onOk`: the value's type is inferred from it.
export interface RunOptions<T> {
  // Status text when the flow starts.
  progress?: string;
  // Status text when it succeeds, fixed or from its value.
  success?: string | ((value: T) => string);
  // No busy flag and no status texts at all, not even the error: the caller reads the
  // outcome from the returned result. This is how the page makes a quiet call.
  quiet?: boolean;
  // The flow's body: one or more calls; the first failure ends it.
  call: (flow: Flow) => Promise<T>;
  // Takes the value on success, before the success text is shown.
  onOk?: (value: T) => void;
}

export type StateCommand = {
  [K in CommandName]: CommandResult<K> extends DeviceState ? K : never;
}[CommandName];

export interface PageOptions {
  invoke?: Invoke;
  schedule?: Schedule;
}

// The page-wide state. One instance serves the page; tests build their own with a mock
// bridge and a manual scheduler.
export class PageModel {
  readonly invoke: Invoke;
  readonly schedule: Schedule;

  readonly busy = signal(false);
  readonly status = signal('');
  readonly toasts = signal<Toast[]>([]);
  private nextToastId = 0n;

  // Replaced on every connect, profile switch or write; `stateVersion` counts the
  // replacements so the sections can be rebuilt even when a new state equals the old.
  readonly deviceState = signal<DeviceState | null>(null);
  readonly stateVersion = signal(0);

  constructor(options: PageOptions = {}) {
    this.invoke = options.invoke ?? webviewInvoke;
    this.schedule = options.schedule ?? timerSchedule;
  }

  // Every status change is a candidate toast, also when the text repeats. `progress` marks
  // a text that says an operation is under way: its toast is drawn as busy and goes sooner.
  // Results and errors are not progress, so that they stay long enough to be read, also
  // when another operation is still running. Flows set their own texts; a call from outside
  // one is a single message ("Select a macro to load.").
  setStatus(text: string, progress = false): void {
    this.status.value = text;
    if (!raisesToast(text)) return;
    this.nextToastId += 1n;
    const toast: Toast = { id: this.nextToastId, text, busy: progress };
    this.toasts.value = [...this.toasts.peek(), toast];
    this.schedule(() => this.dismiss(toast.id), toast.busy ? BUSY_TOAST_MS : TOAST_MS);
  }

  dismiss(id: bigint): void {
    const list = this.toasts.peek();
    if (list.some((t) => t.id === id)) this.toasts.value = list.filter((t) => t.id !== id);
  }

  // Set from the moment the connected mouse is unplugged until the next connection: an
  // answer still on its way from the old mouse must not bring its sections back.
  private detached = false;

  // An arrow so that it can be passed as a flow's `onOk` as it is.
  readonly replaceDeviceState = (state: DeviceState): void => {
    if (this.detached) return;
    batch(() => {
      this.deviceState.value = state;
      this.stateVersion.value = this.stateVersion.peek() + 1;
    });
  };

  // The connected mouse is gone: no state is shown until `attach` takes a new connection's.
  detach(): void {
    this.detached = true;
    this.deviceState.value = null;
  }

  // A new connection's state, shown whatever came before it.
  attach(state: DeviceState): void {
    this.detached = false;
    this.replaceDeviceState(state);
  }

  // One command and its decoded answer, the step under every flow. The sections and the
  // shell call through `run`, with `quiet: true` for a call that shows nothing.
  call<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<CallResult<CommandResult<K>>> {
    return callCommand(this.invoke, name, ...args);
  }

  // The flow helper: busy flag and progress text, the body's calls, then the value to
  // `onOk` and the success text, or the error text. The busy flag is cleared in every case,
  // before the success or error text: that text is a result, not progress.
  async run<T>(options: RunOptions<T>): Promise<CallResult<T>> {
    const loud = options.quiet !== true;
    const flow: Flow = {
      call: async (name, ...args) => {
        const result = await this.call(name, ...args);
        if (!result.ok) throw new FlowFailure(result.error);
        return result.value;
      },
      progress: (text) => {
        if (loud) this.setStatus(text, true);
      },
      fail: (text) => {
        throw new FlowFailure(text);
      },
    };
    if (loud) {
      this.busy.value = true;
      if (options.progress !== undefined) this.setStatus(options.progress, true);
    }
    // The result or error text, once the busy flag is down.
    const report = (text: string | undefined) => {
      if (!loud) return;
      this.busy.value = false;
      if (text !== undefined) this.setStatus(text);
    };
    try {
      let value: T;
      try {
        value = await options.call(flow);
      } catch (reason) {
        const error = errorText(reason);
        report(error);
        return { ok: false, error };
      }
      options.onOk?.(value);
      const success = options.success;
      report(typeof success === 'function' ? success(value) : success);
      return { ok: true, value };
    } finally {
      if (loud) this.busy.value = false;
    }
  }

  // The write helper for single-value settings: the answer replaces the device state.
  writeSetting<K extends StateCommand>(
    name: K,
    ...args: ArgsOf<K>
  ): Promise<CallResult<DeviceState>> {
    return this.run({
      progress: 'Writing setting to device...',
      success: 'Setting applied.',
      call: (flow) => flow.call(name, ...args) as Promise<DeviceState>,
      onOk: this.replaceDeviceState,
    });
  }
}
