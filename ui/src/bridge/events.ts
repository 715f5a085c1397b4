// SPDX-License-Identifier: GPL-3.0-or-later
// The events channel the desktop shell injects next to the command bridge: the native side
// pushes events (mice plugged in and unplugged) to the page's listeners.

// Takes one event from the native side (named apart from the DOM's EventListener and
// EventSource, like the source below).
export type NativeEventListener = (event: unknown) => void;

export interface NativeEventSource {
  // Calls `listener` with every event from now on; the returned function stops that.
  subscribe(listener: NativeEventListener): () => void;
}

interface InjectedEvents {
  subscribe(listener: NativeEventListener): () => void;
}

declare global {
  interface Window {
    __TAVRIK_EVENTS__?: InjectedEvents;
  }
}

// The web view's channel; where there is none (the page's unit tests), nothing arrives.
export const webviewEvents: NativeEventSource = {
  subscribe(listener) {
    const events = typeof window === 'undefined' ? undefined : window.__TAVRIK_EVENTS__;
    if (!events || typeof events.subscribe !== 'function') return () => undefined;
    return events.subscribe(listener);
  },
};
