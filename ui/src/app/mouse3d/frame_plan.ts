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

export const PULSE_FPS = 12;
export const PULSE_INTERVAL_MS = 1000 / PULSE_FPS;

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
  // A selected part is shown, which pulses.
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
