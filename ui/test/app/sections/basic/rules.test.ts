// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  activateStage,
  addStage,
  deleteStage,
  editAxis,
  editDpi,
  newStageValue,
  readDpi,
} from '../../../../src/app/sections/basic/rules';
import type { BasicSettings, DpiPair } from '../../../../src/bridge/records';
import { deviceState } from '../../../fixtures';

function basic(dpiStages: DpiPair[], activeDpiStage = 1): BasicSettings {
  return { ...deviceState().basic, dpiStages, activeDpiStage };
}

describe('stage rules', () => {
  it('reads a typed DPI value, keeping the previous one for anything unreadable', () => {
    const cases: [string, number][] = [
      ['1800', 1800],
      ['+1800', 1800],
      ['50', 50],
      ['30000', 30000],
      ['65535', 65535],
      ['65536', 1600],
      ['70000', 1600],
      ['abc', 1600],
      ['', 1600],
      ['18.5', 1600],
      ['-100', 1600],
    ];
    for (const [text, value] of cases) assert.equal(readDpi(text, 1600), value, text);
  });

  it('gives a new stage the larger value of the last one plus 400, capped, or 1200', () => {
    const cases: [DpiPair[], number][] = [
      [[], 1200],
      [[[800, 800]], 1200],
      [
        [
          [800, 800],
          [1600, 1600],
        ],
        2000,
      ],
      [[[1000, 3000]], 3400],
      [[[25400, 25000]], 25600],
      [[[25600, 25600]], 25600],
    ];
    for (const [stages, value] of cases) assert.equal(newStageValue(stages), value);
  });

  it('adds a stage and activates it, up to five', () => {
    assert.deepEqual(
      addStage(
        basic(
          [
            [800, 800],
            [1600, 1600],
          ],
          1,
        ),
      ),
      {
        dpiStages: [
          [800, 800],
          [1600, 1600],
          [2000, 2000],
        ],
        activeStage: 3,
      },
    );
    const five: DpiPair[] = [400, 800, 1600, 3200, 6400].map((v) => [v, v]);
    assert.equal(addStage(basic(five)), null);
  });

  it('deletes a stage and keeps the active one pointing at a stage', () => {
    const stages = (n: number): DpiPair[] =>
      Array.from({ length: n }, (_, i) => [i * 100 + 400, i * 100 + 400]);
    // [count, active, deleted, active sent]
    const cases: [number, number, number, number][] = [
      [3, 3, 2, 2],
      [3, 3, 3, 2],
      [3, 1, 1, 1],
      [3, 1, 3, 1],
      [3, 2, 2, 2],
      [2, 2, 1, 1],
      [5, 4, 2, 3],
      // An active stage beyond the list (as a device may report) still ends at a stage.
      [2, 0, 1, 1],
    ];
    for (const [count, active, deleted, sent] of cases) {
      const table = deleteStage(basic(stages(count), active), deleted);
      const label = `${count} stages, active ${active}, delete ${deleted}`;
      assert.equal(table.activeStage, sent, label);
      assert.deepEqual(
        table.dpiStages,
        stages(count).filter((_, i) => i !== deleted - 1),
        label,
      );
    }
  });

  it('edits one stage from the typed text and leaves the rest', () => {
    const stored = basic(
      [
        [800, 800],
        [1600, 1200],
      ],
      2,
    );
    const cases: [string, ReturnType<typeof editDpi>, DpiPair[]][] = [
      [
        'DPI 1800',
        editDpi(stored, 2, '1800'),
        [
          [800, 800],
          [1800, 1800],
        ],
      ],
      // Unreadable text sends the stage unchanged: a fine-tuned Y is not overwritten by X.
      ...['', 'abc', '70000', '-1600'].map(
        (text): [string, ReturnType<typeof editDpi>, DpiPair[]] => [
          `DPI ${JSON.stringify(text)}`,
          editDpi(stored, 2, text),
          [
            [800, 800],
            [1600, 1200],
          ],
        ],
      ),
      [
        'X 900',
        editAxis(stored, 1, 0, '900'),
        [
          [900, 800],
          [1600, 1200],
        ],
      ],
      [
        'Y 3200',
        editAxis(stored, 2, 1, '3200'),
        [
          [800, 800],
          [1600, 3200],
        ],
      ],
      [
        'Y empty',
        editAxis(stored, 2, 1, ''),
        [
          [800, 800],
          [1600, 1200],
        ],
      ],
      [
        'activate 1',
        activateStage(stored, 1),
        [
          [800, 800],
          [1600, 1200],
        ],
      ],
    ];
    for (const [label, table, stages] of cases) {
      assert.deepEqual(table.dpiStages, stages, label);
      assert.equal(table.activeStage, label === 'activate 1' ? 1 : 2, label);
    }
    assert.deepEqual(stored.dpiStages[1], [1600, 1200], 'the stored list is not changed');
  });
});
