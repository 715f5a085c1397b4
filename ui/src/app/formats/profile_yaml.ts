// SPDX-License-Identifier: GPL-3.0-or-later
// Profile YAML: a profile's whole configuration (basic settings, button assignments,
// lighting, information block) as one YAML document with the keys of the bundle record.
import { decodeProfileConfigBundle, type ProfileConfigBundle } from '../../bridge/records';
import { readYaml, writeYaml, yamlErrorText } from './yaml_text';

// The bundle as block-style YAML; throws the writer's error.
export function profileToYaml(bundle: ProfileConfigBundle): string {
  return writeYaml(bundle);
}

// The bundle a Profile YAML text describes; throws the reader's error, which names the
// offending key or position. `basic`, `buttonMappings` and `led` are required with all
// their fields; `profileInfoHex` may be missing or null; unknown keys are ignored.
export function parseProfileYaml(text: string): ProfileConfigBundle {
  let value: unknown;
  try {
    value = readYaml(text);
  } catch (reason) {
    throw new Error(yamlErrorText(reason));
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error('Profile YAML must be a mapping with basic, buttonMappings and led');
  }
  return decodeProfileConfigBundle(value);
}
