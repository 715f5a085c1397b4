// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in bridge for unit tests: answers from a table of handlers and records every
// call in order.
import type { NativeEventListener } from './events';
import type { Invoke } from './index';

export type MockHandler = (args: Record<string, unknown>) => unknown;

export interface MockCall {
  name: string;
  args: Record<string, unknown>;
}

export class MockBridge {
  readonly calls: MockCall[] = [];
  private readonly handlers = new Map<string, MockHandler>();

  // A handler's return value resolves the call; a thrown value rejects it unchanged.
  on(name: string, handler: MockHandler): this {
    this.handlers.set(name, handler);
    return this;
  }

  readonly invoke: Invoke = (name, args) => {
    this.calls.push({ name, args });
    const handler = this.handlers.get(name);
    if (!handler) return Promise.reject(`Command '${name}' is not available yet`);
    try {
      return Promise.resolve(handler(args));
    } catch (error) {
      return Promise.reject(error);
    }
  };

  names(): string[] {
    return this.calls.map((c) => c.name);
  }
}

// A stand-in events channel for unit tests: emit() hands an event to every listener.
export class MockEvents {
  private readonly listeners = new Set<NativeEventListener>();

  subscribe(listener: NativeEventListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  emit(event: unknown): void {
    for (const listener of [...this.listeners]) listener(event);
  }
}
