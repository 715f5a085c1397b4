// SPDX-License-Identifier: GPL-3.0-or-later
// The command bridge the desktop shell injects into the page: invoke(name, args) gives a
// promise that resolves with the command's JSON result or rejects with its error text; and
// how the page reads the text of a rejection.

export type Invoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

interface InjectedBridge {
  invoke: Invoke;
}

declare global {
  interface Window {
    __TAVRIK__?: InjectedBridge;
  }
}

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

export const BRIDGE_MISSING = 'The native command bridge is not available in this page.';

// The web view's bridge. Looked up per call so the page also works when it was loaded
// before the shell's script ran (it never is in the app, but a failure stays readable).
export const webviewInvoke: Invoke = (name, args) => {
  const bridge = typeof window === 'undefined' ? undefined : window.__TAVRIK__;
  if (!bridge || typeof bridge.invoke !== 'function') return Promise.reject(BRIDGE_MISSING);
  return bridge.invoke(name, args);
};
