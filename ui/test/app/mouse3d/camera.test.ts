// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  backingLength,
  DEFAULT_DISTANCE,
  DEFAULT_PITCH,
  DEFAULT_YAW,
  frameStep,
  isClick,
  lookAt,
  MAX_DISTANCE,
  MIN_DISTANCE,
  multiply,
  OrbitCamera,
  perspective,
  pickPixel,
  PITCH_LIMIT,
  pixelRatio,
  shortestYawTarget,
  SMOOTH_TIME,
  smoothDamp,
  type Damped,
} from '../../../src/app/mouse3d/camera';
const TAU = 2 * Math.PI;

// Runs the camera's smoothing for `seconds` at a fixed frame step.
function settle(camera: OrbitCamera, seconds: number, dt = 1 / 60): number[] {
  const yaws: number[] = [];
  for (let t = 0; t < seconds; t += dt) {
    camera.step(dt);
    yaws.push(camera.yaw.value);
  }
  return yaws;
}

describe('smooth damp', () => {
  it('takes one step of the critically damped spring', () => {
    const d: Damped = { value: 0, target: 1, velocity: 0 };
    smoothDamp(d, SMOOTH_TIME, 0.1);
    assert.ok(Math.abs(d.value - 0.0833445085) < 1e-9, String(d.value));
    assert.ok(Math.abs(d.velocity - 1.4080729516) < 1e-9, String(d.velocity));
  });

  it('approaches the target without passing it, at any frame rate', () => {
    for (const dt of [1 / 144, 1 / 60, 1 / 20, 0.1]) {
      const d: Damped = { value: -2, target: 3, velocity: 0 };
      let previous = d.value;
      for (let t = 0; t < 3; t += dt) {
        smoothDamp(d, SMOOTH_TIME, dt);
        assert.ok(d.value >= previous && d.value <= 3, `dt ${dt}: ${d.value}`);
        previous = d.value;
      }
      assert.ok(Math.abs(d.value - 3) < 1e-3, `dt ${dt}: ${d.value}`);
    }
  });

  it('does not move in a zero step', () => {
    const d: Damped = { value: 1, target: 2, velocity: 0.5 };
    smoothDamp(d, SMOOTH_TIME, 0);
    assert.deepEqual(d, { value: 1, target: 2, velocity: 0.5 });
  });
});

describe('orbit camera', () => {
  it('starts at the default view', () => {
    const camera = new OrbitCamera();
    assert.deepEqual(
      [camera.yaw.value, camera.pitch.value, camera.distance.value],
      [DEFAULT_YAW, DEFAULT_PITCH, DEFAULT_DISTANCE],
    );
    assert.deepEqual(
      camera.centre.map((c) => c.value),
      [0, 0.19, 0],
    );
  });

  it('turns with a drag at once, and keeps the pitch within its limits however far', () => {
    const camera = new OrbitCamera();
    camera.drag(100, 0);
    assert.ok(Math.abs(camera.yaw.value - (DEFAULT_YAW - 0.95)) < 1e-12);
    assert.equal(camera.yaw.target, camera.yaw.value);
    for (const [dy, limit] of [
      [1e5, PITCH_LIMIT],
      [-1e6, -PITCH_LIMIT],
    ] as const) {
      for (let i = 0; i < 20; i++) camera.drag(0, dy / 20);
      assert.equal(camera.pitch.value, limit);
      assert.equal(camera.pitch.target, limit);
    }
  });

  it('zooms with the wheel within its distances: ten steps out stop at 4.5', () => {
    const camera = new OrbitCamera();
    for (let i = 0; i < 10; i++) {
      camera.zoom(120);
      assert.ok(camera.distance.value <= MAX_DISTANCE, String(camera.distance.value));
    }
    assert.equal(camera.distance.value, MAX_DISTANCE);
    camera.zoom(-120);
    assert.ok(Math.abs(camera.distance.value - MAX_DISTANCE * Math.exp(-0.144)) < 1e-12);
    for (let i = 0; i < 30; i++) camera.zoom(-120);
    assert.equal(camera.distance.value, MIN_DISTANCE);
  });

  it('moves the targets with the arrow keys and animates toward them', () => {
    const cases: [string, 'yaw' | 'pitch', number][] = [
      ['ArrowLeft', 'yaw', 0.16],
      ['ArrowRight', 'yaw', -0.16],
      ['ArrowUp', 'pitch', 0.16],
      ['ArrowDown', 'pitch', -0.16],
    ];
    for (const [key, axis, change] of cases) {
      const camera = new OrbitCamera();
      const before = camera[axis].value;
      assert.equal(camera.key(key), true);
      assert.equal(camera[axis].value, before, key);
      assert.ok(Math.abs(camera[axis].target - (before + change)) < 1e-12, key);
      settle(camera, 3);
      assert.ok(Math.abs(camera[axis].value - (before + change)) < 1e-3, key);
    }
    const camera = new OrbitCamera();
    for (let i = 0; i < 20; i++) camera.key('ArrowUp');
    assert.equal(camera.pitch.target, PITCH_LIMIT);
    assert.equal(camera.key('a'), false);
    assert.equal(camera.key('Enter'), false);
  });

  it('resets by the shortest turn after several full turns, with "r" or "R"', () => {
    for (const [key, turns, offset] of [
      ['r', 3, 0.4],
      ['R', -2, -1.2],
      ['r', 5, 3.0],
    ] as const) {
      const camera = new OrbitCamera();
      camera.drag(-((turns * TAU + offset) / 0.0095), 80);
      camera.zoom(300);
      const start = camera.yaw.value;
      assert.equal(camera.key(key), true);
      const yaws = settle(camera, 4);
      const end = camera.yaw.value;
      // Home again (up to whole turns), having turned less than half a turn.
      const home = ((((end - DEFAULT_YAW) % TAU) + TAU + Math.PI) % TAU) - Math.PI;
      assert.ok(Math.abs(home) < 1e-3, `turns ${turns}: ${end}`);
      for (const yaw of yaws) assert.ok(Math.abs(yaw - start) <= Math.PI + 1e-9, String(yaw));
      assert.ok(Math.abs(camera.pitch.value - DEFAULT_PITCH) < 1e-3);
      assert.ok(Math.abs(camera.distance.value - DEFAULT_DISTANCE) < 1e-3);
    }
  });

  it('arrives at once when motion is to be reduced', () => {
    const camera = new OrbitCamera();
    camera.key('ArrowLeft');
    camera.key('ArrowUp');
    camera.zoom(0);
    camera.step(1 / 60, true);
    assert.equal(camera.yaw.value, camera.yaw.target);
    assert.equal(camera.pitch.value, camera.pitch.target);
    assert.notEqual(camera.yaw.value, DEFAULT_YAW);
    assert.equal(camera.yaw.velocity, 0);
    camera.reset();
    camera.step(1 / 60, true);
    assert.equal(camera.yaw.value, DEFAULT_YAW);
    assert.equal(camera.pitch.value, DEFAULT_PITCH);
  });

  it('comes to rest exactly on its targets after easing, in a bounded number of frames', () => {
    const camera = new OrbitCamera();
    assert.equal(camera.moving(), false);
    camera.key('ArrowLeft');
    camera.key('ArrowDown');
    assert.equal(camera.moving(), true);
    let frames = 0;
    while (camera.moving() && frames < 600) {
      camera.step(1 / 60);
      frames += 1;
    }
    // The smoothing settles in about 0.42 s; at rest everything sits on its target.
    assert.ok(frames > 10 && frames < 180, `${frames} frames`);
    for (const d of [camera.yaw, camera.pitch, camera.distance, ...camera.centre]) {
      assert.deepEqual([d.value, d.velocity], [d.target, 0]);
    }
    // A drag moves at once and leaves nothing to ease.
    camera.drag(40, 10);
    assert.equal(camera.moving(), false);
  });

  it('drops the velocities on reset', () => {
    const camera = new OrbitCamera();
    camera.key('ArrowLeft');
    camera.step(0.05);
    assert.notEqual(camera.yaw.velocity, 0);
    camera.reset();
    assert.equal(camera.yaw.velocity, 0);
  });
});

describe('view rules', () => {
  it('chooses the yaw target nearest the current yaw', () => {
    const cases: [number, number][] = [
      [DEFAULT_YAW, DEFAULT_YAW],
      [DEFAULT_YAW + 3 * TAU + 0.3, DEFAULT_YAW + 3 * TAU],
      [DEFAULT_YAW - 2 * TAU - 3.0, DEFAULT_YAW - 2 * TAU],
      [DEFAULT_YAW - 2 * TAU - 3.3, DEFAULT_YAW - 3 * TAU],
      [-40, DEFAULT_YAW - 7 * TAU],
    ];
    for (const [current, target] of cases) {
      assert.ok(Math.abs(shortestYawTarget(current, DEFAULT_YAW) - target) < 1e-9, `${current}`);
    }
  });

  it('counts a press as a click only below 6 px of movement', () => {
    const cases: [number, boolean][] = [
      [0, true],
      [5, true],
      [5.99, true],
      [6, false],
      [7, false],
    ];
    for (const [moved, click] of cases) assert.equal(isClick(moved), click, `${moved}`);
  });

  it('steps time by the seconds since the last frame, capped', () => {
    const cases: [number, number | null, number][] = [
      [1000, null, 0.016],
      [1016, 1000, 0.016],
      [1000, 1200, 0],
      [2000, 1000, 0.1],
    ];
    for (const [now, previous, step] of cases) {
      assert.ok(Math.abs(frameStep(now, previous) - step) < 1e-12, `${now} ${previous}`);
    }
  });

  it('sizes the canvas by the client size and a pixel ratio within 1 to 2', () => {
    assert.deepEqual([0.5, 1, 1.5, 3, NaN].map(pixelRatio), [1, 1, 1.5, 2, 1]);
    assert.equal(backingLength(333, 1.5), 499);
    assert.equal(backingLength(0, 2), 2);
    assert.equal(backingLength(640.7, 1), 640);
  });

  it('finds the frame-buffer pixel under a point, rows counted from the bottom', () => {
    assert.deepEqual(pickPixel(0, 0, 2, 200, 100), { x: 0, y: 99 });
    assert.deepEqual(pickPixel(10.6, 20.2, 1.5, 200, 100), { x: 15, y: 69 });
    assert.deepEqual(pickPixel(99.9, 49.9, 2, 200, 100), { x: 199, y: 0 });
    for (const [x, y] of [
      [-1, 5],
      [100, 5],
      [5, 50],
    ]) {
      assert.equal(pickPixel(x!, y!, 2, 200, 100), null);
    }
  });

  it('projects the orbit centre to the middle of the view', () => {
    const camera = new OrbitCamera();
    const eye = new Float32Array(3);
    camera.eye(eye);
    const centre = new Float32Array(camera.centre.map((c) => c.value));
    const view = new Float32Array(16);
    const projection = new Float32Array(16);
    const both = new Float32Array(16);
    lookAt(view, eye, centre);
    perspective(projection, 0.6, 1.5, 0.05, 30);
    multiply(both, projection, view);
    const clip = (p: number[]) =>
      [0, 1, 2, 3].map((r) => [0, 1, 2, 3].reduce((s, c) => s + both[c * 4 + r]! * p[c]!, 0));
    const [x, y, , w] = clip([...centre, 1]);
    assert.ok(Math.abs(x!) < 1e-5 && Math.abs(y!) < 1e-5 && w! > 0);
    // Up stays up on screen.
    const above = clip([centre[0]!, centre[1]! + 0.1, centre[2]!, 1]);
    assert.ok(above[1]! / above[3]! > 0);
  });
});
