// SPDX-License-Identifier: GPL-3.0-or-later
// The whole mouse in one YAML file, as tavrikctl backup writes it and restore reads it:
// the version, the model, every profile as Profile YAML holds it, the macros as the All
// macros YAML holds them (and their information blocks), the sensor settings. And the plan
// of a restore: what differs between a file and the mouse, as the steps that write it.
import {
  decodeProfileConfigBundle,
  type JsonValue,
  type MacroOperationState,
  type ProfileConfigBundle,
  type SensorState,
} from '../../../bridge/records';
import { macroIdFromKey, operationsFromValue, withKeyNames } from '../../formats/macro_text';
import { readYaml, yamlErrorText } from '../../formats/yaml_text';
import { LIFT_MODES } from '../sensor/rules';
import { PROFILE_KEYS } from './model';

export const BACKUP_VERSION = 1;

export interface BackupSensor {
  liftMode: string;
  paramA: number[];
  paramB: number[];
}

// Keys in the order they are written; macro keys are decimal IDs in ascending text order.
export interface MouseBackup {
  version: number;
  model: string;
  profiles: [string, ProfileConfigBundle][];
  macros: [string, [string, JsonValue][]][];
  macroInfo: [string, string][];
  sensor: BackupSensor;
}

const byText = <T>([a]: [string, T], [b]: [string, T]) => (a < b ? -1 : a > b ? 1 : 0);

// The catalogue's name without how the mouse is connected: one mouse on the cable and
// through the receiver.
export function backupModelName(supportedName: string): string {
  return supportedName.replace(/ \((wired|wireless)\)$/, '');
}

export const backupFileName = (model: string, date: Date) =>
  `tavrik-backup-${model
    .replace(/^Razer /, '')
    .replace(/\W+/g, '-')
    .toLowerCase()}-${date.toISOString().slice(0, 10)}.yaml`;

// A bundle with every `profile` inside it set to the slot it belongs to.
export function normalizedBundle(bundle: ProfileConfigBundle, slot: string): ProfileConfigBundle {
  return {
    basic: { ...bundle.basic, profile: slot },
    buttonMappings: bundle.buttonMappings.map((m) => ({ ...m, profile: slot })),
    led: { ...bundle.led, profile: slot },
    profileInfoHex: bundle.profileInfoHex,
  };
}

const LIFT_NAMES = new Set(['none', ...LIFT_MODES.map((m) => m.liftMode)]);

export function normalizedSensor(sensor: unknown): BackupSensor {
  if (typeof sensor !== 'object' || sensor === null || Array.isArray(sensor)) {
    throw new Error('sensor must be a mapping with liftMode, paramA and paramB');
  }
  const s = sensor as Record<string, unknown>;
  if (typeof s['liftMode'] !== 'string')
    throw new Error('sensor.liftMode must be a lift mode name');
  if (!LIFT_NAMES.has(s['liftMode'])) throw new Error(`Unknown lift mode '${s['liftMode']}'`);
  const bytes = (key: string, sizes: number[]): number[] => {
    const values = s[key];
    const what = `sensor.${key}`;
    if (
      !Array.isArray(values) ||
      !values.every((v) => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 255)
    ) {
      throw new Error(`${what} must be a list of numbers from 0 to 255`);
    }
    if (!sizes.includes(values.length)) {
      throw new Error(`${what} must hold ${sizes.join(' or ')} values, not ${values.length}`);
    }
    return values as number[];
  };
  return { liftMode: s['liftMode'], paramA: bytes('paramA', [8]), paramB: bytes('paramB', [0, 5]) };
}

export function sensorOf(state: SensorState): BackupSensor {
  return { liftMode: state.liftMode, paramA: state.paramA, paramB: state.paramB };
}

export function macroPairs(operations: MacroOperationState[]): [string, JsonValue][] {
  return operations.map((op) => [op.category, op.payload]);
}

// The file's text: block style, a keyboard step's key named in a comment.
export function backupToYaml(backup: MouseBackup): string {
  const value: Record<string, unknown> = {
    version: backup.version,
    model: backup.model,
    profiles: Object.fromEntries(backup.profiles),
    macros: new Map([...backup.macros].sort(byText)),
  };
  if (backup.macroInfo.length > 0) value['macroInfo'] = new Map([...backup.macroInfo].sort(byText));
  value['sensor'] = backup.sensor;
  return withKeyNames(value);
}

function isMapping(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Throws when the document's version is missing, mistyped or newer than this page reads.
export function checkBackupVersion(file: unknown): void {
  if (!isMapping(file) || !('version' in file)) {
    throw new Error('This is not a tavrik backup of the whole mouse: it has no version key');
  }
  const version = file['version'];
  if (typeof version !== 'number' || !Number.isInteger(version) || version < 1) {
    throw new Error(
      `Unsupported backup version ${JSON.stringify(version)} (this tavrik reads version ${BACKUP_VERSION})`,
    );
  }
  if (version > BACKUP_VERSION) {
    throw new Error(
      `This backup was written by a newer tavrik (backup version ${version}); this tavrik reads version ${BACKUP_VERSION} only: update tavrik to restore it`,
    );
  }
}

export function checkBackupModel(backup: MouseBackup, mouseModel: string): void {
  if (backup.model !== mouseModel) {
    throw new Error(
      `This backup is of a ${backup.model}, not of this ${mouseModel}: the settings of one model do not fit another`,
    );
  }
}

// The document a backup text holds, checked whole before anything is sent; throws what is
// wrong, naming the key (and the YAML reader's line).
export function readBackup(text: string): MouseBackup {
  let file: unknown;
  try {
    file = readYaml(text);
  } catch (reason) {
    throw new Error(`Could not parse the backup YAML: ${yamlErrorText(reason)}`);
  }
  checkBackupVersion(file);
  const f = file as Record<string, unknown>;
  if (typeof f['model'] !== 'string') {
    throw new Error("The backup names no model (a model key with the mouse's name)");
  }
  const profiles = f['profiles'];
  if (!isMapping(profiles)) throw new Error('profiles must be a mapping from profile names');
  const read: [string, ProfileConfigBundle][] = [];
  for (const [slot, value] of Object.entries(profiles)) {
    if (!(PROFILE_KEYS as readonly string[]).includes(slot)) {
      throw new Error(`profiles.${slot}: not a profile (one of: ${PROFILE_KEYS.join(', ')})`);
    }
    try {
      read.push([slot, normalizedBundle(decodeProfileConfigBundle(value), slot)]);
    } catch (reason) {
      throw new Error(`profiles.${slot}: ${yamlErrorText(reason)}`);
    }
  }
  if (!read.some(([slot]) => slot === 'direct'))
    throw new Error('profiles holds no direct profile');
  read.sort(([a], [b]) => PROFILE_KEYS.indexOf(a as never) - PROFILE_KEYS.indexOf(b as never));

  const macros = f['macros'];
  if (!isMapping(macros)) {
    throw new Error('macros must be a mapping from macro IDs to operations (the All macros YAML)');
  }
  const entries = new Map<string, [string, JsonValue][]>();
  for (const [key, value] of Object.entries(macros)) {
    const id = macroIdFromKey(key);
    if (id === null)
      throw new Error(`macros.${key}: not a macro ID (a decimal number from 0 to 65535)`);
    let operations: MacroOperationState[];
    try {
      operations = operationsFromValue(value);
    } catch (reason) {
      throw new Error(`macros.${key}: ${yamlErrorText(reason)}`);
    }
    if (entries.has(String(id))) throw new Error(`macros.${key}: macro ${id} is given twice`);
    entries.set(String(id), macroPairs(operations));
  }

  const infos: [string, string][] = [];
  const givenInfo = f['macroInfo'];
  if (givenInfo !== undefined && givenInfo !== null) {
    if (!isMapping(givenInfo))
      throw new Error('macroInfo must be a mapping from macro IDs to hex text');
    for (const [key, hex] of Object.entries(givenInfo)) {
      const id = macroIdFromKey(key);
      if (id === null || !entries.has(String(id))) {
        throw new Error(`macroInfo.${key}: no macro of the backup has this ID`);
      }
      if (typeof hex !== 'string' || !/^([0-9a-fA-F]{2})*$/.test(hex)) {
        throw new Error(`macroInfo.${key}: must be hexadecimal text`);
      }
      if (hex !== '') infos.push([String(id), hex]);
    }
  }
  return {
    version: f['version'] as number,
    model: f['model'],
    profiles: read,
    macros: [...entries].sort(byText),
    macroInfo: infos.sort(byText),
    sensor: normalizedSensor(f['sensor']),
  };
}

// Whether two values are the same whatever the order of their keys.
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) || Array.isArray(b)) {
    return (
      Array.isArray(a) &&
      Array.isArray(b) &&
      a.length === b.length &&
      a.every((item, i) => sameValue(item, b[i]))
    );
  }
  if (!isMapping(a) || !isMapping(b)) return false;
  const keys = Object.keys(a);
  return (
    keys.length === Object.keys(b).length &&
    keys.every((key) => key in b && sameValue(a[key], b[key]))
  );
}

// One command of a restore, as the page's command map names it.
export type RestoreCall =
  | { name: 'create_profile'; args: { profile: string; currentProfile: string } }
  | {
      name: 'set_macro_definition';
      args: {
        macroId: number;
        definition: { macroId: number; operations: MacroOperationState[]; macroInfoHex?: string };
      };
    }
  | { name: 'import_profile_config'; args: { profile: string; bundle: ProfileConfigBundle } }
  | { name: 'set_sensor_lift_mode'; args: { liftMode: string } }
  | { name: 'set_sensor_params'; args: { paramA: number[]; paramB: number[] } };

export interface RestoreStep {
  what: string;
  calls: RestoreCall[];
}

export interface RestorePlan {
  profilesCreated: string[];
  profilesOverwritten: string[];
  profilesUnchanged: string[];
  macrosAdded: string[];
  macrosReplaced: string[];
  macrosUnchanged: string[];
  macrosKept: string[];
  sensorChanged: boolean;
  // In the order they run: the missing slots, the macros, the profiles, the sensor.
  steps: RestoreStep[];
}

// The plan that makes the mouse (a backup taken from it now) hold what `backup` holds.
// Slots and macros the file does not name are kept.
export function planRestore(backup: MouseBackup, mouse: MouseBackup): RestorePlan {
  const plan: RestorePlan = {
    profilesCreated: [],
    profilesOverwritten: [],
    profilesUnchanged: [],
    macrosAdded: [],
    macrosReplaced: [],
    macrosUnchanged: [],
    macrosKept: [],
    sensorChanged: false,
    steps: [],
  };
  const present = new Map(mouse.profiles);
  const creates: RestoreStep[] = [];
  const imports: RestoreStep[] = [];
  const wanted = new Map(backup.profiles);
  for (const slot of PROFILE_KEYS) {
    const bundle = wanted.get(slot);
    if (bundle === undefined) continue;
    const there = present.get(slot);
    if (there === undefined) {
      plan.profilesCreated.push(slot);
      creates.push({
        what: `slot ${slot}`,
        calls: [{ name: 'create_profile', args: { profile: slot, currentProfile: 'direct' } }],
      });
    } else if (sameValue(bundle, there)) {
      plan.profilesUnchanged.push(slot);
      continue;
    } else {
      plan.profilesOverwritten.push(slot);
    }
    imports.push({
      what: `profile ${slot}`,
      calls: [{ name: 'import_profile_config', args: { profile: slot, bundle } }],
    });
  }

  const stored = new Map(mouse.macros);
  const wantedInfo = new Map(backup.macroInfo);
  const storedInfo = new Map(mouse.macroInfo);
  const writes: RestoreStep[] = [];
  for (const [key, pairs] of [...backup.macros].sort(byText)) {
    const info = wantedInfo.get(key) ?? '';
    const there = stored.get(key);
    if (there !== undefined && sameValue(pairs, there) && info === (storedInfo.get(key) ?? '')) {
      plan.macrosUnchanged.push(key);
      continue;
    }
    (there === undefined ? plan.macrosAdded : plan.macrosReplaced).push(key);
    const macroId = Number(key);
    const operations = pairs.map(([category, payload]) => ({ category, payload }));
    writes.push({
      what: `macro ${key}`,
      calls: [
        {
          name: 'set_macro_definition',
          args: {
            macroId,
            definition: info
              ? { macroId, operations, macroInfoHex: info }
              : { macroId, operations },
          },
        },
      ],
    });
  }
  const named = new Set(backup.macros.map(([key]) => key));
  plan.macrosKept = mouse.macros
    .map(([key]) => key)
    .filter((key) => !named.has(key))
    .sort();

  const sensor: RestoreStep[] = [];
  if (!sameValue(backup.sensor, mouse.sensor)) {
    plan.sensorChanged = true;
    // The lift mode first: it chooses the set of registers the parameters go to.
    sensor.push({
      what: 'the sensor settings',
      calls: [
        { name: 'set_sensor_lift_mode', args: { liftMode: backup.sensor.liftMode } },
        {
          name: 'set_sensor_params',
          args: { paramA: backup.sensor.paramA, paramB: backup.sensor.paramB },
        },
      ],
    });
  }
  plan.steps = [...creates, ...writes, ...imports, ...sensor];
  return plan;
}

// The plan for people, one line per kind of change.
export function describePlan(plan: RestorePlan): string[] {
  const lines: string[] = [];
  const line = (label: string, names: string[]) => {
    if (names.length > 0) lines.push(`${label}: ${names.join(', ')}`);
  };
  // Macro IDs in the order of their numbers (3 before 21), as the Macros section lists them.
  // (Decimal IDs: the shorter is the smaller, and text order decides between equal lengths.)
  const byNumber = (a: string, b: string) =>
    a.length !== b.length ? a.length - b.length : a < b ? -1 : a > b ? 1 : 0;
  const macros = (label: string, ids: string[]) => line(label, [...ids].sort(byNumber));
  line('Profiles created', plan.profilesCreated);
  line('Profiles overwritten', plan.profilesOverwritten);
  line('Profiles unchanged', plan.profilesUnchanged);
  macros('Macros added', plan.macrosAdded);
  macros('Macros replaced', plan.macrosReplaced);
  macros('Macros unchanged', plan.macrosUnchanged);
  macros('Macros kept (not in the backup)', plan.macrosKept);
  lines.push(plan.sensorChanged ? 'Sensor settings: changed' : 'Sensor settings: unchanged');
  return lines;
}

// What a restore stopped at step `failed` did and did not restore.
export function restoreStoppedText(plan: RestorePlan, failed: number, error: string): string {
  const what = plan.steps.map((step) => step.what);
  const done = what.slice(0, failed);
  const rest = [`${what[failed]} (may be partly written)`, ...what.slice(failed + 1)];
  return (
    `Restoring ${what[failed]} failed: ${error}. Restored: ${done.length ? done.join(', ') : 'nothing'}. ` +
    `Not restored: ${rest.join(', ')}.`
  );
}
