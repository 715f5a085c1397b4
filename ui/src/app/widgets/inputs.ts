// SPDX-License-Identifier: GPL-3.0-or-later
// Input plumbing shared by the sections: reading typed numbers, and sending a control's
// value to the device without piling up writes while it is dragged.
import { signal } from '@preact/signals';

// Decimal digits with an optional leading "+" as a number (any size: callers apply their
// own limit); null for anything else, the empty text included.
export function parseUnsignedDecimal(text: string): number | null {
  return /^\+?[0-9]+$/.test(text) ? Number(text.replace('+', '')) : null;
}

// Sends a control's values one write at a time: while a write is in flight, only the newest
// value waits, and it is sent when that write returns; older waiting values are dropped.
// `pending` is the newest value not yet written back, for the control to show meanwhile.
export class LatestValue<T> {
  readonly pending = signal<T | undefined>(undefined);
  private inFlight = false;
  private waiting: { value: T } | null = null;

  constructor(private readonly send: (value: T) => Promise<unknown>) {}

  push(value: T): void {
    this.pending.value = value;
    if (this.inFlight) {
      this.waiting = { value };
      return;
    }
    void this.write(value);
  }

  private async write(value: T): Promise<void> {
    this.inFlight = true;
    try {
      await this.send(value);
    } catch {
      // The sender reports its own failures; the next value is still sent.
    }
    this.inFlight = false;
    const next = this.waiting;
    this.waiting = null;
    if (next) void this.write(next.value);
    else this.pending.value = undefined;
  }
}
