// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { BackupModel, takeBackup } from '../../../../src/app/sections/profiles/backup_model';
import {
  describePlan,
  planRestore,
  readBackup,
  type RestorePlan,
} from '../../../../src/app/sections/profiles/backup_rules';
import { MockBridge } from '../../../../src/bridge/mock';
import type { ProfileConfigBundle } from '../../../../src/bridge/records';
import { deviceState, pageWith } from '../../../fixtures';
import { bundle, MockFileDialogs, recordStatuses, sectionContext } from '../../../section_fixtures';

// A mouse as the commands see it: slots with their bundles, macros, the sensor. Every
// command the backup and the restore use changes or reads it; `failOn` refuses a command.
class FakeMouse {
  slots = new Map<string, ProfileConfigBundle>([
    ['direct', bundle('direct')],
    ['white', bundle('white')],
    ['red', { ...bundle('red'), profileInfoHex: 'ab' }],
  ]);
  macros = new Map<number, { operations: unknown[]; info: string }>([
    [1, { operations: [{ category: 'keyboard', payload: { is_up: false, key: 4 } }], info: '' }],
    [10, { operations: [{ category: 'delay', payload: { value: 300 } }], info: 'beef' }],
  ]);
  sensor = { liftMode: 'asym_12', paramA: [1, 2, 3, 4, 5, 6, 7, 8], paramB: [] as number[] };
  failOn: string | null = null;

  state(profile: string) {
    return { ...deviceState(profile), profiles: [...this.slots.keys()] };
  }
  sensorState() {
    return {
      ...this.sensor,
      sensorEnabled: false,
      deviceMode: 'normal',
      retrievedCalib: [0, 0, 0, 0, 0, 0, 0, 0],
    };
  }
  bridge(): MockBridge {
    const refuse = (name: string) => {
      if (this.failOn === name) throw 'Device reported command failure';
    };
    return new MockBridge()
      .on('refresh_device_state', (a) => this.state(a.profile as string))
      .on('export_profile_config', (a) => structuredClone(this.slots.get(a.profile as string)))
      .on('import_profile_config', (a) => {
        refuse('import_profile_config');
        this.slots.set(a.profile as string, structuredClone(a.bundle as ProfileConfigBundle));
        return this.state(a.profile as string);
      })
      .on('create_profile', (a) => {
        refuse('create_profile');
        this.slots.set(a.profile as string, bundle(a.profile as string));
        return this.state(a.currentProfile as string);
      })
      .on('list_macros', () => [...this.macros.keys()].sort((a, b) => a - b))
      .on('get_macro_definition', (a) => {
        const m = this.macros.get(a.macroId as number)!;
        return {
          macroId: a.macroId,
          macroInfoHex: m.info,
          operations: structuredClone(m.operations),
        };
      })
      .on('set_macro_definition', (a) => {
        refuse('set_macro_definition');
        const d = a.definition as { operations: unknown[]; macroInfoHex?: string };
        this.macros.set(a.macroId as number, {
          operations: structuredClone(d.operations),
          info: d.macroInfoHex ?? '',
        });
        return [...this.macros.keys()];
      })
      .on('get_sensor_state', () => this.sensorState())
      .on('set_sensor_lift_mode', (a) => {
        refuse('set_sensor_lift_mode');
        this.sensor.liftMode = a.liftMode as string;
        return this.sensorState();
      })
      .on('set_sensor_params', (a) => {
        this.sensor.paramA = a.paramA as number[];
        this.sensor.paramB = a.paramB as number[];
        return this.sensorState();
      });
  }
  // Erases the macros, deletes slots, changes settings.
  reset() {
    this.macros.clear();
    this.slots.delete('white');
    this.slots.get('direct')!.basic.dpiXy = [400, 400];
    this.sensor.liftMode = 'none';
  }
}

function setup(mouse = new FakeMouse()) {
  const bridge = mouse.bridge();
  const page = pageWith(bridge);
  const statuses = recordStatuses(page);
  const files = new MockFileDialogs();
  const ctx = sectionContext(page, { profile: 'red', files });
  const model = new BackupModel(ctx, () => new Date('2027-01-04T12:00:00Z'));
  return { mouse, bridge, page, statuses, files, model };
}

async function backUp(s: ReturnType<typeof setup>): Promise<string> {
  s.files.answers.push({ name: 'mouse.yaml' });
  await s.model.backUp();
  const saved = s.files.asked.at(-1)!;
  assert.equal(saved.kind, 'save');
  return saved.text!;
}

describe('Whole-mouse backup', () => {
  it('writes every slot, the macros and the sensor as one file, and reads it back', async () => {
    const s = setup();
    const text = await backUp(s);
    assert.equal(s.files.asked[0]!.name, 'tavrik-backup-basilisk-v3-pro-2027-01-04.yaml');
    assert.equal(s.statuses.at(-2), 'Saved mouse.yaml.');
    // The fixture's unreadable button is named, and the file is whole all the same.
    assert.match(
      s.statuses.at(-1)!,
      /^Button left \(hypershift\) of profile direct could not be read; a restore leaves it as the mouse has it/,
    );
    const lines = text.split('\n');
    assert.equal(lines[0], 'version: 1');
    assert.equal(lines[1], 'model: Razer Basilisk V3 Pro');
    // The macros in the All macros YAML's order and form, a keyboard key named.
    const macros = text.slice(text.indexOf('\nmacros:'), text.indexOf('\nmacroInfo:'));
    assert.match(
      macros,
      /\n {2}"1":\n {4}- - keyboard\n {6}- is_up: false\n {8}key: 4 # A\n {2}"10":/,
    );
    const read = readBackup(text);
    assert.deepEqual(
      read.profiles.map(([slot]) => slot),
      ['direct', 'white', 'red'],
    );
    assert.deepEqual(read.macroInfo, [['10', 'beef']]);
    assert.equal(planRestore(read, read).steps.length, 0);
  });

  it('restores a reset mouse after a second press, and it reads back as it was', async () => {
    const s = setup();
    const text = await backUp(s);
    const before = (await takeBackup({ call: (n, ...a) => callOk(s, n, a) })).backup;
    s.mouse.reset();
    s.files.answers.push({ name: 'mouse.yaml', text });
    await s.model.chooseRestore();
    assert.deepEqual(s.model.pending.value?.lines, [
      'Profiles created: white',
      'Profiles overwritten: direct',
      'Profiles unchanged: red',
      'Macros added: 1, 10',
      'Sensor settings: changed',
    ]);
    assert.equal(s.statuses.at(-1), 'Check the changes, then press Restore.');
    const sent = s.bridge.calls.length;
    await s.model.restore();
    assert.equal(s.model.confirm.armed.value, true);
    assert.equal(s.bridge.calls.length, sent, 'the first press sends nothing');
    await s.model.restore();
    assert.deepEqual(
      s.bridge.calls
        .slice(sent)
        .map((c) => c.name)
        .filter(
          (n) =>
            ![
              'refresh_device_state',
              'export_profile_config',
              'list_macros',
              'get_macro_definition',
              'get_sensor_state',
            ].includes(n),
        ),
      [
        'create_profile',
        'set_macro_definition',
        'set_macro_definition',
        'import_profile_config',
        'import_profile_config',
        'set_sensor_lift_mode',
        'set_sensor_params',
      ],
    );
    assert.equal(s.statuses.at(-1), 'Backup restored; the mouse now holds what the backup holds.');
    const after = (await takeBackup({ call: (n, ...a) => callOk(s, n, a) })).backup;
    assert.deepEqual(after, before);
  });

  it('says what was restored and what not when a write fails midway', async () => {
    const s = setup();
    const text = await backUp(s);
    s.mouse.reset();
    s.mouse.failOn = 'import_profile_config';
    s.files.answers.push({ name: 'mouse.yaml', text });
    await s.model.chooseRestore();
    await s.model.restore();
    await s.model.restore();
    assert.ok(
      s.statuses.includes(
        'Restoring profile direct failed: Device reported command failure. Restored: slot white, macro 1, macro 10. Not restored: profile direct (may be partly written), profile white, the sensor settings.',
      ),
      s.statuses.join('\n'),
    );
    assert.equal(s.model.pending.value, null);
    assert.equal(s.page.deviceState.value?.profiles.includes('white'), true, 'the new slot shows');
  });

  const refusals: [string, (text: string) => string, string][] = [
    [
      'another model',
      (t) => t.replace('model: Razer Basilisk V3 Pro', 'model: Razer Basilisk V3'),
      'Cannot restore mouse.yaml: This backup is of a Razer Basilisk V3, not of this Razer Basilisk V3 Pro: the settings of one model do not fit another; nothing was restored',
    ],
    [
      'a newer version',
      (t) => t.replace('version: 1', 'version: 2'),
      'Cannot restore mouse.yaml: This backup was written by a newer tavrik (backup version 2); this tavrik reads version 1 only: update tavrik to restore it; nothing was restored',
    ],
    [
      'broken YAML',
      (t) => t.replace('  direct:\n', '  direct: [\n'),
      'Cannot restore mouse.yaml: Could not parse the backup YAML: ',
    ],
    [
      'no version',
      (t) => t.replace('version: 1\n', ''),
      'Cannot restore mouse.yaml: This is not a tavrik backup of the whole mouse: it has no version key; nothing was restored',
    ],
    [
      'a profile that is not one',
      (t) => t.replace('  white:\n', '  purple:\n'),
      'Cannot restore mouse.yaml: profiles.purple: not a profile (one of: direct, white, red, green, blue, cyan); nothing was restored',
    ],
    [
      'a broken sensor',
      (t) => t.replace('liftMode: asym_12', 'liftMode: hover'),
      "Cannot restore mouse.yaml: Unknown lift mode 'hover'; nothing was restored",
    ],
  ];
  for (const [name, change, error] of refusals) {
    it(`refuses ${name} before writing anything`, async () => {
      const s = setup();
      const text = change(await backUp(s));
      s.files.answers.push({ name: 'mouse.yaml', text });
      const sent = s.bridge.calls.length;
      await s.model.chooseRestore();
      const last = s.statuses.at(-1)!;
      assert.ok(last.startsWith(error), last);
      if (name === 'broken YAML')
        assert.match(last, /at line \d+, column \d+; nothing was restored$/);
      assert.equal(s.model.pending.value, null);
      const writes = s.bridge.calls.slice(sent).filter((c) => /^(set|create|import)_/.test(c.name));
      assert.deepEqual(writes, []);
    });
  }
});

// A call through the page's command map for takeBackup, outside a flow.
async function callOk(s: ReturnType<typeof setup>, name: string, args: unknown[]): Promise<never> {
  const call = s.page.call.bind(s.page) as unknown as (
    name: string,
    ...rest: unknown[]
  ) => Promise<{ ok: true; value: unknown } | { ok: false; error: string }>;
  const result = await call(name, ...args);
  if (!result.ok) throw new Error(result.error);
  return result.value as never;
}

describe('the restore plan for people', () => {
  it('names macros in the order of their numbers', () => {
    const plan: RestorePlan = {
      profilesCreated: [],
      profilesOverwritten: [],
      profilesUnchanged: [],
      macrosAdded: ['1', '21', '3'],
      macrosReplaced: [],
      macrosUnchanged: [],
      macrosKept: ['100', '7'],
      sensorChanged: false,
      steps: [],
    };
    assert.deepEqual(describePlan(plan).slice(0, 2), [
      'Macros added: 1, 3, 21',
      'Macros kept (not in the backup): 7, 100',
    ]);
  });
});
