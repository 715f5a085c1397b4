// SPDX-License-Identifier: GPL-3.0-or-later
// When the 3D view draws its next frame, decided from what it knows of the page and of the
// picture, without the DOM or a clock of its own (the caller gives the time).
//
// Drawing in software GL costs a good part of a core at the full frame rate, so the view
// draws every animation frame only while the picture changes (a drag, the camera or a
// highlight easing, a pick, a resize); when only the selected part's pulse moves, it draws
// at PULSE_FPS, enough for the pulse's slow sine to look smooth; and it draws nothing while
// the canvas is out of view or the page is hidden. Without the keyboard focus, or when the
// user asked for reduced motion, there is no pulse: the view then draws only what changes.
//
// Even at that rate each pulse frame costs a software-GL window about 20 ms of processor
// time, so the pulse does not run for ever: like a text cursor that stops blinking, it
// beats PULSE_CYCLES times after the user last did something in the view (showed it, gave
// the window the focus, picked or pointed at a part, turned or zoomed the model) and then
// holds still at its brightest, which is also where each run of it starts.

export const PULSE_FPS = 12;
export const PULSE_INTERVAL_MS = 1000 / PULSE_FPS;

// The pulse's angular rate (radians a second): one beat every 2π / 3.4 ≈ 1.85 s.
const PULSE_RATE = 3.4;
export const PULSE_PERIOD_MS = ((2 * Math.PI) / PULSE_RATE) * 1000;
export const PULSE_CYCLES = 3;
export const PULSE_DURATION_MS = PULSE_CYCLES * PULSE_PERIOD_MS;
// The level it starts from and holds once it has run its course (its brightest).
export const PULSE_REST = 1;

// The pulse's level `sinceStartMs` after it was started: 0.72 + 0.28·cos(3.4 t), so it
// leaves its resting level and comes back to it smoothly; PULSE_REST once it is over.
export function pulseLevel(sinceStartMs: number): number {
  if (!(sinceStartMs >= 0) || sinceStartMs >= PULSE_DURATION_MS) return PULSE_REST;
  return 0.72 + 0.28 * Math.cos((PULSE_RATE * sinceStartMs) / 1000);
}

export interface FrameConditions {
  // Some of the canvas is inside the viewport.
  readonly inView: boolean;
  // The page is visible (its window is not minimised or hidden).
  readonly pageVisible: boolean;
  // The window has the keyboard focus.
  readonly focused: boolean;
  // The user asked for reduced motion.
  readonly reducedMotion: boolean;
  // Something on the picture changes and must be drawn at the full rate.
  readonly moving: boolean;
  // A selected part is shown and its pulse has not come to rest yet.
  readonly pulsing: boolean;
}

export type FramePlan =
  // Draw at the next animation frame.
  | { readonly kind: 'frame' }
  // Draw at the first animation frame after `ms` milliseconds.
  | { readonly kind: 'wait'; readonly ms: number }
  // Draw nothing until the conditions change.
  | { readonly kind: 'rest' };

const FRAME: FramePlan = { kind: 'frame' };
const REST: FramePlan = { kind: 'rest' };

// The plan at `nowMs` for a view that last drew at `lastDrawnMs` (null: not yet).
export function planFrame(
  conditions: FrameConditions,
  nowMs: number,
  lastDrawnMs: number | null,
): FramePlan {
  if (!conditions.inView || !conditions.pageVisible) return REST;
  if (conditions.moving) return FRAME;
  if (!conditions.pulsing || !conditions.focused || conditions.reducedMotion) return REST;
  if (lastDrawnMs === null) return FRAME;
  const wait = lastDrawnMs + PULSE_INTERVAL_MS - nowMs;
  return wait <= 0 ? FRAME : { kind: 'wait', ms: wait };
}
