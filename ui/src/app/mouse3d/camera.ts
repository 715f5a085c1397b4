// SPDX-License-Identifier: GPL-3.0-or-later
// The 3D mouse view's camera and pointer maths, kept free of the DOM and of WebGL: the
// orbit camera with its critically damped smoothing, the input rules (drag, wheel, keys,
// the click threshold, reset by the shortest turn), the frame-time and canvas-size rules,
// and the few 4 x 4 matrix operations the renderer needs. Everything that runs per frame
// works in place, without allocating.

export const DEFAULT_YAW = 0.86;
export const DEFAULT_PITCH = 0.36;
export const DEFAULT_DISTANCE = 2.15;
export const DEFAULT_CENTRE: readonly [number, number, number] = [0, 0.19, 0];

export const PITCH_LIMIT = 1.32;
export const MIN_DISTANCE = 0.75;
export const MAX_DISTANCE = 4.5;
export const SMOOTH_TIME = 0.42;

export const ROTATE_PER_PIXEL = 0.0095;
export const ZOOM_PER_WHEEL_UNIT = 0.0012;
export const KEY_STEP = 0.16;
// A press that moves less than this many pixels in all is a click, not a drag.
export const CLICK_SLOP_PX = 6;

// Closer to its target than this, and slower than REST_SPEED a second, a quantity is put on
// its target: far below a pixel's worth of turn or zoom.
export const REST_DISTANCE = 1e-4;
export const REST_SPEED = 1e-3;

export const FIRST_FRAME_STEP = 0.016;
export const MAX_FRAME_STEP = 0.1;

const TAU = Math.PI * 2;

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

export function clampPitch(pitch: number): number {
  return clamp(pitch, -PITCH_LIMIT, PITCH_LIMIT);
}

export function clampDistance(distance: number): number {
  return clamp(distance, MIN_DISTANCE, MAX_DISTANCE);
}

// One smoothed quantity: where it is, where it is going, and how fast.
export interface Damped {
  value: number;
  target: number;
  velocity: number;
}

function damped(value: number): Damped {
  return { value, target: value, velocity: 0 };
}

// Moves `d` one step of `dt` seconds toward its target along a critically damped spring
// that would settle in about `smoothTime` seconds (the usual smooth-damp step, which never
// overshoots the target).
export function smoothDamp(d: Damped, smoothTime: number, dt: number): void {
  if (dt <= 0) return;
  const omega = 2 / smoothTime;
  const x = omega * dt;
  const decay = 1 / (1 + x + 0.48 * x * x + 0.235 * x * x * x);
  const change = d.value - d.target;
  const temp = (d.velocity + omega * change) * dt;
  let velocity = (d.velocity - omega * temp) * decay;
  let value = d.target + (change + temp) * decay;
  // Arrived past the target: stop on it.
  if (d.target - d.value > 0 === value > d.target) {
    value = d.target;
    velocity = 0;
  }
  d.value = value;
  d.velocity = velocity;
}

// The yaw to turn back to `home` from `current` by the shortest way: `home` plus the
// multiple of a full turn nearest to `current`.
export function shortestYawTarget(current: number, home: number): number {
  return home + TAU * Math.round((current - home) / TAU);
}

// Whether a press that moved `dragDistance` pixels in all (|dx| + |dy| summed over its
// moves) counts as a click.
export function isClick(dragDistance: number): boolean {
  return dragDistance < CLICK_SLOP_PX;
}

// Seconds since the previous frame, within 0 and the cap (a fixed small step on the first).
export function frameStep(nowMs: number, previousMs: number | null): number {
  if (previousMs === null) return FIRST_FRAME_STEP;
  return clamp((nowMs - previousMs) / 1000, 0, MAX_FRAME_STEP);
}

export function pixelRatio(devicePixelRatio: number): number {
  return clamp(Number.isFinite(devicePixelRatio) ? devicePixelRatio : 1, 1, 2);
}

// The backing-store length for a client length (at least one pixel).
export function backingLength(clientLength: number, ratio: number): number {
  return Math.trunc(Math.max(1, clientLength) * ratio);
}

// The frame-buffer pixel under a point given in CSS pixels from the canvas's top-left
// corner (frame-buffer rows count from the bottom), or null outside the buffer.
export function pickPixel(
  x: number,
  y: number,
  ratio: number,
  width: number,
  height: number,
): { x: number; y: number } | null {
  const px = Math.floor(x * ratio);
  const py = height - 1 - Math.floor(y * ratio);
  if (px < 0 || py < 0 || px >= width || py >= height) return null;
  return { x: px, y: py };
}

// The orbit camera: yaw, pitch and distance around a centre point, each smoothed toward
// its target.
export class OrbitCamera {
  readonly yaw = damped(DEFAULT_YAW);
  readonly pitch = damped(DEFAULT_PITCH);
  readonly distance = damped(DEFAULT_DISTANCE);
  readonly centre: readonly [Damped, Damped, Damped] = [
    damped(DEFAULT_CENTRE[0]),
    damped(DEFAULT_CENTRE[1]),
    damped(DEFAULT_CENTRE[2]),
  ];

  // Moves every quantity one frame of `dt` seconds toward its target; with `immediate`
  // (the user asked for reduced motion) each arrives at once.
  step(dt: number, immediate = false): void {
    for (const d of [this.yaw, this.pitch, this.distance, ...this.centre]) {
      if (immediate) settle(d, d.target);
      else smoothDamp(d, SMOOTH_TIME, dt);
    }
  }

  // Whether anything still moves toward its target; a quantity that is as good as there
  // is put on it, so that a camera at rest stays exactly at rest.
  moving(): boolean {
    let moving = false;
    for (const d of [this.yaw, this.pitch, this.distance, ...this.centre]) {
      if (d.value === d.target && d.velocity === 0) continue;
      if (Math.abs(d.value - d.target) < REST_DISTANCE && Math.abs(d.velocity) < REST_SPEED) {
        settle(d, d.target);
      } else {
        moving = true;
      }
    }
    return moving;
  }

  // A drag by (dx, dy) pixels: turns at once (the targets follow, so nothing animates).
  drag(dx: number, dy: number): void {
    settle(this.yaw, this.yaw.value - dx * ROTATE_PER_PIXEL);
    settle(this.pitch, clampPitch(this.pitch.value + dy * ROTATE_PER_PIXEL));
  }

  // A wheel turn of `deltaY` (positive away from the user: zoom out), at once.
  zoom(deltaY: number): void {
    settle(
      this.distance,
      clampDistance(this.distance.value * Math.exp(deltaY * ZOOM_PER_WHEEL_UNIT)),
    );
  }

  // A key press; true when the key is one of the camera's (the caller then keeps it from
  // the page).
  key(key: string): boolean {
    switch (key) {
      case 'ArrowLeft':
        this.yaw.target += KEY_STEP;
        return true;
      case 'ArrowRight':
        this.yaw.target -= KEY_STEP;
        return true;
      case 'ArrowUp':
        this.pitch.target = clampPitch(this.pitch.target + KEY_STEP);
        return true;
      case 'ArrowDown':
        this.pitch.target = clampPitch(this.pitch.target - KEY_STEP);
        return true;
      case 'r':
      case 'R':
        this.reset();
        return true;
      default:
        return false;
    }
  }

  // Back to the default view, turning the shortest way round; the smoothing animates it.
  reset(): void {
    this.yaw.target = shortestYawTarget(this.yaw.value, DEFAULT_YAW);
    this.pitch.target = DEFAULT_PITCH;
    this.distance.target = DEFAULT_DISTANCE;
    this.centre.forEach((c, i) => (c.target = DEFAULT_CENTRE[i]!));
    for (const d of [this.yaw, this.pitch, this.distance, ...this.centre]) d.velocity = 0;
  }

  // The eye position into `out` (x, y, z).
  eye(out: Float32Array): void {
    const cp = Math.cos(this.pitch.value);
    const d = this.distance.value;
    out[0] = this.centre[0].value + d * cp * Math.sin(this.yaw.value);
    out[1] = this.centre[1].value + d * Math.sin(this.pitch.value);
    out[2] = this.centre[2].value + d * cp * Math.cos(this.yaw.value);
  }
}

function settle(d: Damped, value: number): void {
  d.value = value;
  d.target = value;
  d.velocity = 0;
}

// ---- 4 x 4 matrices, column-major as WebGL takes them -----------------------------------

export function perspective(
  out: Float32Array,
  fovY: number,
  aspect: number,
  near: number,
  far: number,
): void {
  const f = 1 / Math.tan(fovY / 2);
  out.fill(0);
  out[0] = f / aspect;
  out[5] = f;
  out[10] = (far + near) / (near - far);
  out[11] = -1;
  out[14] = (2 * far * near) / (near - far);
}

// A view matrix looking from `eye` at `centre` with +y up.
export function lookAt(out: Float32Array, eye: Float32Array, centre: Float32Array): void {
  let zx = eye[0]! - centre[0]!;
  let zy = eye[1]! - centre[1]!;
  let zz = eye[2]! - centre[2]!;
  let len = Math.hypot(zx, zy, zz) || 1;
  zx /= len;
  zy /= len;
  zz /= len;
  // x = up × z with up = (0, 1, 0)
  let xx = zz;
  let xz = -zx;
  len = Math.hypot(xx, xz) || 1;
  xx /= len;
  xz /= len;
  // y = z × x
  const yx = zy * xz;
  const yy = zz * xx - zx * xz;
  const yz = -zy * xx;
  out[0] = xx;
  out[1] = yx;
  out[2] = zx;
  out[3] = 0;
  out[4] = 0;
  out[5] = yy;
  out[6] = zy;
  out[7] = 0;
  out[8] = xz;
  out[9] = yz;
  out[10] = zz;
  out[11] = 0;
  out[12] = -(xx * eye[0]! + xz * eye[2]!);
  out[13] = -(yx * eye[0]! + yy * eye[1]! + yz * eye[2]!);
  out[14] = -(zx * eye[0]! + zy * eye[1]! + zz * eye[2]!);
  out[15] = 1;
}

export function multiply(out: Float32Array, a: Float32Array, b: Float32Array): void {
  for (let col = 0; col < 4; col++) {
    const b0 = b[col * 4]!;
    const b1 = b[col * 4 + 1]!;
    const b2 = b[col * 4 + 2]!;
    const b3 = b[col * 4 + 3]!;
    for (let row = 0; row < 4; row++) {
      out[col * 4 + row] = a[row]! * b0 + a[4 + row]! * b1 + a[8 + row]! * b2 + a[12 + row]! * b3;
    }
  }
}
