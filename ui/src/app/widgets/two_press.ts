// SPDX-License-Identifier: GPL-3.0-or-later
// A button that asks for a second press before it does something that cannot be taken back
// or that changes the mouse: the first press arms it (the view shows it as a danger button
// saying what the next press does), a press while armed confirms. It disarms when the caller
// says so, when its section is left or rebuilt, and, given a time limit, on its own once
// that has passed.
import { signal } from '@preact/signals';

import type { Cancel } from '../page_model';
import type { Scope } from '../section_build';

export type PressOutcome = 'armed' | 'confirmed';

export class TwoPress {
  readonly armed = signal(false);
  private cancelTimer: Cancel | null = null;

  // `limitMs`: how long it stays armed without a second press (none: until disarmed).
  constructor(
    private readonly scope: Scope,
    private readonly limitMs?: number,
  ) {}

  // The first press arms; a press while armed confirms and leaves it armed, so that an
  // action that fails can be confirmed again.
  press(): PressOutcome {
    if (this.armed.peek()) return 'confirmed';
    this.armed.value = true;
    if (this.limitMs !== undefined) {
      this.cancelTimer = this.scope.after(this.limitMs, () => this.disarm());
    }
    return 'armed';
  }

  disarm(): void {
    this.cancelTimer?.();
    this.cancelTimer = null;
    this.armed.value = false;
  }
}
