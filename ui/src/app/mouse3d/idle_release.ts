// SPDX-License-Identifier: GPL-3.0-or-later
// Frees something once it has gone unused for a while: the 3D view's WebGL context, which
// costs tens of megabytes in software GL, is let go when the Button section has not been
// shown for RELEASE_AFTER_MS and made again when the section comes back.
import type { Cancel, Schedule } from '../page_model';

export const RELEASE_AFTER_MS = 15000;

export class IdleRelease {
  private pending: Cancel | null = null;

  constructor(
    private readonly schedule: Schedule,
    private readonly release: () => void,
    public delayMs = RELEASE_AFTER_MS,
  ) {}

  // No longer used: the release runs after the delay unless `used` comes first.
  idle(): void {
    this.pending?.();
    this.pending = this.schedule(() => {
      this.pending = null;
      this.release();
    }, this.delayMs);
  }

  // In use again: a pending release is called off.
  used(): void {
    this.pending?.();
    this.pending = null;
  }
}
