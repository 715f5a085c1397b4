// Command calls, error text, the page-wide busy flag, status message and toasts, and the
// write helper every section uses for single-value settings.
import { signal } from '@preact/signals';

import { webviewInvoke, type Invoke } from '../../bridge/index';
import { decodeDeviceState, type Decoder, type DeviceState } from './data';

export const FALLBACK_ERROR = 'The backend command failed without an error message.';

// The text of a rejected call: the string itself, else a string `message` property, else
// the fixed fallback.
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (typeof reason === 'object' && reason !== null) {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return FALLBACK_ERROR;
}

export type CallResult<T> = { ok: true; value: T } | { ok: false; error: string };

// Calls one command and decodes its answer; a decoding failure is an error whose text is
// the decoder's message.
export async function callCommand<T>(
  invoke: Invoke,
  name: string,
  args: Record<string, unknown> | undefined,
  decode: Decoder<T>,
): Promise<CallResult<T>> {
  let raw: unknown;
  try {
    raw = await invoke(name, args ?? {});
  } catch (reason) {
    return { ok: false, error: errorText(reason) };
  }
  try {
    return { ok: true, value: decode(raw) };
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

export type Schedule = (run: () => void, ms: number) => void;

export interface PageOptions {
  invoke?: Invoke;
  schedule?: Schedule;
}

// The page-wide state. One instance serves the page; tests build their own with a mock
// bridge and a manual scheduler.
export class PageModel {
  readonly invoke: Invoke;
  private readonly schedule: Schedule;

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
    this.schedule = options.schedule ?? ((run, ms) => void setTimeout(run, ms));
  }

  // Every status change is a candidate toast, also when the text repeats.
  setStatus(text: string): void {
    this.status.value = text;
    if (!raisesToast(text)) return;
    this.nextToastId += 1n;
    const toast: Toast = { id: this.nextToastId, text, busy: this.busy.peek() };
    this.toasts.value = [...this.toasts.peek(), toast];
    this.schedule(() => this.dismiss(toast.id), toast.busy ? BUSY_TOAST_MS : TOAST_MS);
  }

  dismiss(id: bigint): void {
    const list = this.toasts.peek();
    if (list.some((t) => t.id === id)) this.toasts.value = list.filter((t) => t.id !== id);
  }

  replaceDeviceState(state: DeviceState): void {
    this.deviceState.value = state;
    this.stateVersion.value = this.stateVersion.peek() + 1;
  }

  call<T>(name: string, args: Record<string, unknown> | undefined, decode: Decoder<T>) {
    return callCommand(this.invoke, name, args, decode);
  }

  // The write helper: busy, progress text, call, replace the device state with the answer.
  async writeSetting(name: string, args: Record<string, unknown>): Promise<boolean> {
    this.busy.value = true;
    this.setStatus('Writing setting to device...');
    const result = await this.call(name, args, decodeDeviceState);
    if (result.ok) {
      this.replaceDeviceState(result.value);
      this.setStatus('Setting applied.');
    } else {
      this.setStatus(result.error);
    }
    this.busy.value = false;
    return result.ok;
  }
}
