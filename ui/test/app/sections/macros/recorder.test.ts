// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  MacroRecorder,
  type DelayOptions,
  type RecordedInput,
} from '../../../../src/app/sections/macros/recorder';

const down = (code: string, time: number, repeat = false): RecordedInput => ({
  type: 'keydown',
  code,
  time,
  repeat,
});
const up = (code: string, time: number): RecordedInput => ({ type: 'keyup', code, time });
const press = (button: number, time: number): RecordedInput => ({
  type: 'mousedown',
  button,
  time,
});
const release = (button: number, time: number): RecordedInput => ({
  type: 'mouseup',
  button,
  time,
});

// Operations in the short form [category, payload value] for readable tables.
type Short = ['key', number, 'down' | 'up'] | ['button', string] | ['delay', number];
const K = (key: number, dir: 'down' | 'up'): Short => ['key', key, dir];
const B = (button: string): Short => ['button', button];
const D = (ms: number): Short => ['delay', ms];
function short(ops: ReturnType<MacroRecorder['operations']>): Short[] {
  return ops.map(({ category, payload }) => {
    const p = payload as Record<string, unknown>;
    if (category === 'keyboard') return K(p['key'] as number, p['is_up'] ? 'up' : 'down');
    if (category === 'mouse_button') return B(p['button'] as string);
    if (category === 'delay') return D(p['value'] as number);
    throw new Error(`unexpected ${category}`);
  });
}

const DELAYS: DelayOptions = { withDelays: true, mergeBelowMs: 10 };

function record(inputs: RecordedInput[], options = DELAYS) {
  const recorder = new MacroRecorder();
  const taken = inputs.map((i) => recorder.add(i));
  return { recorder, taken, ops: short(recorder.operations(options)) };
}

describe('macro recorder', () => {
  it('writes key presses and releases and button changes in the macro format', () => {
    const recorder = new MacroRecorder();
    for (const input of [down('KeyA', 1000), up('KeyA', 1100.4), press(0, 1250), release(0, 1300)])
      recorder.add(input);
    assert.equal(recorder.count, 4);
    assert.deepEqual(recorder.operations(DELAYS), [
      { category: 'keyboard', payload: { key: 4, is_up: false } },
      { category: 'delay', payload: { value: 100 } },
      { category: 'keyboard', payload: { key: 4, is_up: true } },
      { category: 'delay', payload: { value: 150 } },
      { category: 'mouse_button', payload: { button: 'LEFT' } },
      { category: 'delay', payload: { value: 50 } },
      { category: 'mouse_button', payload: { button: 'NONE' } },
    ]);
  });

  it('leaves out the click that focused the capture area, and the pause after it', () => {
    const { taken, ops } = record([
      { type: 'mousedown', button: 0, time: 1000, focusing: true },
      release(0, 1080),
      down('KeyA', 1500),
      up('KeyA', 1600),
      press(0, 1700),
      release(0, 1750),
    ]);
    assert.deepEqual(taken, [false, false, true, true, true, true]);
    assert.deepEqual(ops, [K(4, 'down'), D(100), K(4, 'up'), D(100), B('LEFT'), D(50), B('NONE')]);
  });

  it('ignores auto-repeat, presses of what is held and releases of what is not', () => {
    const { taken, ops, recorder } = record([
      up('KeyB', 0), // pressed before the recording began
      down('ShiftLeft', 0),
      down('ShiftLeft', 30, true),
      down('ShiftLeft', 60), // a repeat the engine did not mark
      down('Digit1', 100),
      down('Digit1', 130, true),
      up('Digit1', 200),
      up('ShiftLeft', 200),
      release(2, 210),
    ]);
    assert.deepEqual(taken, [false, true, false, false, true, false, true, true, false]);
    assert.equal(recorder.count, 4);
    assert.deepEqual(ops, [
      K(0xe1, 'down'),
      D(100),
      K(0x1e, 'down'),
      D(100),
      K(0x1e, 'up'),
      K(0xe1, 'up'),
    ]);
  });

  it('writes the buttons held after each change as flags', () => {
    const { ops } = record(
      [
        press(0, 0),
        press(2, 0),
        press(1, 0),
        release(0, 0),
        press(3, 0),
        press(4, 0),
        release(2, 0),
      ],
      { withDelays: false, mergeBelowMs: 10 },
    );
    assert.deepEqual(ops, [
      B('LEFT'),
      B('LEFT|RIGHT'),
      B('LEFT|RIGHT|MIDDLE'),
      B('RIGHT|MIDDLE'),
      B('RIGHT|MIDDLE|BACKWARD'),
      B('RIGHT|MIDDLE|BACKWARD|FORWARD'),
      B('MIDDLE|BACKWARD|FORWARD'),
      // Still held at the end: released so the mouse does not leave them held.
      B('NONE'),
    ]);
  });

  it('leaves out keys without a usage and counts each press once', () => {
    const { ops, recorder } = record([
      down('MediaPlayPause', 0),
      down('MediaPlayPause', 40),
      up('MediaPlayPause', 60),
      down('Unidentified', 80),
      up('Unidentified', 90),
      down('MediaPlayPause', 100),
      down('Escape', 120),
      up('Escape', 140),
    ]);
    assert.equal(recorder.skipped, 3);
    assert.equal(recorder.count, 2);
    assert.deepEqual(ops, [K(0x29, 'down'), D(20), K(0x29, 'up')]);
  });

  it('releases keys still held at the end, in the order they were pressed', () => {
    const { ops } = record([
      down('ControlLeft', 0),
      down('KeyC', 50),
      up('KeyC', 80),
      down('AltRight', 90),
    ]);
    assert.deepEqual(ops, [
      K(0xe0, 'down'),
      D(50),
      K(0x06, 'down'),
      D(30),
      K(0x06, 'up'),
      D(10),
      K(0xe6, 'down'),
      K(0xe0, 'up'),
      K(0xe6, 'up'),
    ]);
  });

  it('carries pauses below the threshold into the next delay, keeping the total', () => {
    const inputs = [
      down('KeyA', 0),
      up('KeyA', 4),
      down('KeyB', 8.6),
      up('KeyB', 30),
      down('KeyC', 39.4),
      up('KeyC', 1000),
    ];
    const cases: [string, DelayOptions, Short[]][] = [
      [
        'threshold 10',
        DELAYS,
        [
          K(4, 'down'),
          K(4, 'up'),
          K(5, 'down'),
          D(30),
          K(5, 'up'),
          K(6, 'down'),
          D(970),
          K(6, 'up'),
        ],
      ],
      [
        'threshold 0 writes every pause of a millisecond or more',
        { withDelays: true, mergeBelowMs: 0 },
        [
          K(4, 'down'),
          D(4),
          K(4, 'up'),
          D(5),
          K(5, 'down'),
          D(21),
          K(5, 'up'),
          D(9),
          K(6, 'down'),
          D(961),
          K(6, 'up'),
        ],
      ],
      [
        'threshold 100',
        { withDelays: true, mergeBelowMs: 100 },
        [K(4, 'down'), K(4, 'up'), K(5, 'down'), K(5, 'up'), K(6, 'down'), D(1000), K(6, 'up')],
      ],
      [
        'without delays',
        { withDelays: false, mergeBelowMs: 10 },
        [K(4, 'down'), K(4, 'up'), K(5, 'down'), K(5, 'up'), K(6, 'down'), K(6, 'up')],
      ],
    ];
    for (const [name, options, expected] of cases) {
      assert.deepEqual(record(inputs, options).ops, expected, name);
    }
  });

  it('splits a pause longer than one delay holds, and never goes back in time', () => {
    const { ops } = record([
      down('KeyA', 0),
      up('KeyA', 140_000.2),
      down('KeyB', 139_000),
      up('KeyB', 140_050.2),
    ]);
    assert.deepEqual(ops, [
      K(4, 'down'),
      D(65535),
      D(65535),
      D(8930),
      K(4, 'up'),
      K(5, 'down'),
      D(50),
      K(5, 'up'),
    ]);
  });

  it('gives nothing for an empty recording', () => {
    assert.deepEqual(new MacroRecorder().operations(DELAYS), []);
  });
});
