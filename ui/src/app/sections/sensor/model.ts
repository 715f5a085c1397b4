// SPDX-License-Identifier: GPL-3.0-or-later
// The Sensor section's state and flows: the sensor state, the derived parameter blocks
// following the calibration values and the sliders, and the sensor commands.
import { batch, signal } from '@preact/signals';

import type { SensorState } from '../../../bridge/records';
import type { Flow } from '../../page_model';
import type { SectionContext } from '../section';
import { DEFAULT_LEVEL, deriveParams, parseByteList, readLevel, STANDARD_CALIB } from './rules';

const sameBytes = (a: readonly number[], b: readonly number[]) =>
  a.length === b.length && a.every((v, i) => v === b[i]);

export class SensorModel {
  readonly sensor = signal<SensorState | null>(null);
  readonly paramA = signal<number[]>([]);
  readonly paramB = signal<number[]>([]);
  readonly lift = signal(DEFAULT_LEVEL);
  readonly land = signal(DEFAULT_LEVEL);
  readonly asymmetric = signal(false);

  constructor(private readonly ctx: SectionContext) {
    // The derived blocks follow the calibration values and the sliders (the land level
    // only while asymmetric); edits of the blocks themselves do not re-derive them.
    ctx.scope.effect(() => {
      const sensor = this.sensor.value;
      const lift = this.lift.value;
      const asymmetric = this.asymmetric.value;
      const land = asymmetric ? this.land.value : DEFAULT_LEVEL;
      if (!sensor) return;
      const derived = deriveParams(sensor.retrievedCalib, lift, land, asymmetric);
      if (!derived) return;
      batch(() => {
        if (!sameBytes(derived.paramA, this.paramA.peek())) this.paramA.value = derived.paramA;
        if (!sameBytes(derived.paramB, this.paramB.peek())) this.paramB.value = derived.paramB;
      });
    });
  }

  open() {
    return this.load();
  }

  // One sensor command: its answer's blocks become the shown ones, then it is the loaded
  // state (which derives the blocks again where that applies).
  private command(progress: string, success: string, call: (flow: Flow) => Promise<SensorState>) {
    return this.ctx.page.run({
      progress,
      call,
      onOk: (state) =>
        batch(() => {
          this.paramA.value = state.paramA;
          this.paramB.value = state.paramB;
          this.sensor.value = state;
        }),
      success,
    });
  }

  load() {
    return this.command('Loading sensor settings...', 'Sensor settings loaded.', (f) =>
      f.call('get_sensor_state'),
    );
  }

  setLiftMode(liftMode: string) {
    return this.command('Writing sensor lift mode...', 'Sensor lift mode applied.', (f) =>
      f.call('set_sensor_lift_mode', { liftMode }),
    );
  }

  startCalibration() {
    return this.command('Starting sensor calibration...', 'Sensor calibration started.', (f) =>
      f.call('start_sensor_calibration'),
    );
  }

  stopCalibration() {
    return this.command('Stopping sensor calibration...', 'Sensor calibration stopped.', (f) =>
      f.call('stop_sensor_calibration'),
    );
  }

  setParams() {
    const paramA = this.paramA.peek();
    const paramB = this.paramB.peek();
    return this.command('Writing sensor parameters...', 'Sensor parameters applied.', (f) =>
      f.call('set_sensor_params', { paramA, paramB }),
    );
  }

  private replaceCalib(calib: number[]): void {
    const sensor = this.sensor.peek();
    if (sensor) this.sensor.value = { ...sensor, retrievedCalib: calib };
  }

  // Text typed into "Retrieved calib data"; text that is not a byte list is ignored.
  editCalib(text: string): void {
    const calib = parseByteList(text);
    if (calib) this.replaceCalib(calib);
  }

  useStandardCalib(): void {
    this.replaceCalib([...STANDARD_CALIB]);
  }

  editParamA(text: string): void {
    const bytes = parseByteList(text);
    if (bytes) this.paramA.value = bytes;
  }

  editParamB(text: string): void {
    const bytes = parseByteList(text);
    if (bytes) this.paramB.value = bytes;
  }

  setLift(text: string): void {
    this.lift.value = readLevel(text);
  }

  setLand(text: string): void {
    this.land.value = readLevel(text);
  }

  setAsymmetric(on: boolean): void {
    this.asymmetric.value = on;
  }
}
