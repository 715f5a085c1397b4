// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { ProfileModel } from '../../../../src/app/sections/profiles/model';
import { MockBridge } from '../../../../src/bridge/mock';
import { deviceState, pageWith } from '../../../fixtures';
import { bundle, recordStatuses, sectionContext } from '../../../section_fixtures';

function setup(profile = 'red') {
  const bridge = new MockBridge()
    .on('create_profile', (args) => deviceState(args.currentProfile as string))
    .on('delete_profile', (args) => {
      if (args.profile === 'white' && args.nextProfile === 'direct')
        throw 'No reply from the mouse';
      return deviceState(args.nextProfile as string);
    })
    .on('export_profile_config', (args) => bundle(args.profile as string))
    .on('import_profile_config', (args) => deviceState(args.profile as string));
  const page = pageWith(bridge);
  const statuses = recordStatuses(page);
  const ctx = sectionContext(page, { profile });
  const model = new ProfileModel(ctx);
  return { bridge, page, ctx, model, statuses };
}

describe('Profiles section', () => {
  it('shows the six slots, available as the device lists them', () => {
    const { model } = setup();
    assert.deepEqual(
      model.slots().map((s) => [s.key, s.available]),
      [
        ['direct', true],
        ['white', true],
        ['red', true],
        ['green', false],
        ['blue', false],
        ['cyan', false],
      ],
    );
  });

  it('asks for a second press before deleting, and a press elsewhere moves the question', async () => {
    const { model, bridge } = setup();
    await model.delete('red');
    assert.equal(model.pendingDeletion.value, 'red');
    await model.delete('white');
    assert.equal(model.pendingDeletion.value, 'white');
    assert.deepEqual(bridge.calls, []);
    await model.create('blue');
    assert.equal(model.pendingDeletion.value, null, 'New clears it');
  });

  const deletions: [string, string, string, string][] = [
    // selected, deleted, nextProfile sent, selected afterwards
    ['red', 'red', 'direct', 'direct'],
    ['red', 'white', 'red', 'red'],
    ['direct', 'green', 'direct', 'direct'],
  ];
  for (const [selected, deleted, next, after] of deletions) {
    it(`deleting ${deleted} with ${selected} selected shows ${next} next`, async () => {
      const { model, bridge, page, ctx, statuses } = setup(selected);
      await model.delete(deleted);
      await model.delete(deleted);
      assert.deepEqual(bridge.calls, [
        { name: 'delete_profile', args: { profile: deleted, nextProfile: next } },
      ]);
      assert.equal(ctx.selectedProfile.value, after);
      assert.equal(page.deviceState.value?.basic.profile, next);
      assert.equal(model.pendingDeletion.value, null);
      assert.deepEqual(statuses, ['Writing setting to device...', 'Setting applied.']);
    });
  }

  it('keeps the switch to direct when deleting the selected profile fails', async () => {
    const { model, ctx, page, statuses } = setup('white');
    await model.delete('white');
    await model.delete('white');
    assert.equal(ctx.selectedProfile.value, 'direct');
    assert.equal(model.pendingDeletion.value, null);
    assert.equal(page.deviceState.value, null);
    assert.equal(statuses.at(-1), 'No reply from the mouse');
  });

  it('creates a slot and keeps showing the selected profile', async () => {
    const { model, bridge, page } = setup('red');
    await model.create('blue');
    assert.deepEqual(bridge.calls, [
      { name: 'create_profile', args: { profile: 'blue', currentProfile: 'red' } },
    ]);
    assert.equal(page.deviceState.value?.basic.profile, 'red');
  });

  it('exports the selected profile as YAML and imports it unchanged into another', async () => {
    const { model, bridge, ctx, page, statuses } = setup('red');
    await model.export();
    assert.deepEqual(statuses, ['Exporting profile YAML...', 'Profile YAML exported.']);
    assert.match(model.yamlText.value, /^basic:\n  profile: red\n/);
    ctx.selectedProfile.value = 'white';
    await model.import();
    assert.deepEqual(bridge.calls.at(-1), {
      name: 'import_profile_config',
      args: { profile: 'white', bundle: bundle('red') },
    });
    assert.deepEqual(statuses.slice(2), ['Importing profile YAML...', 'Profile YAML imported.']);
    assert.equal(page.deviceState.value?.basic.profile, 'white');
  });

  it('leaves the text as it was when the export fails', async () => {
    const { model, bridge, statuses } = setup();
    bridge.on('export_profile_config', () => {
      throw 'No device is connected';
    });
    model.yamlText.value = 'mine';
    await model.export();
    assert.equal(model.yamlText.value, 'mine');
    assert.equal(statuses.at(-1), 'No device is connected');
  });

  const refusals: [string, string, RegExp][] = [
    ['an empty text', '', /^Could not parse profile YAML: Profile YAML must be a mapping/],
    [
      'an incomplete basic',
      'basic: {}\nbuttonMappings: []\n',
      /^Could not parse profile YAML: .*'basic\.profile'/,
    ],
    [
      'a text missing led',
      JSON.stringify({ ...bundle(), led: undefined }),
      /^Could not parse profile YAML: .*'led'/,
    ],
    [
      'a text nested too deeply',
      '['.repeat(100_000),
      /^Could not parse profile YAML: The text is nested more than 64 levels deep at line 1, column 65$/,
    ],
  ];
  it('refuses to import into a profile the mouse does not hold, sending nothing', async () => {
    // Selected on another mouse, or deleted by another program since.
    const { model, bridge, statuses } = setup('cyan');
    model.yamlText.value = JSON.stringify(bundle('red'));
    await model.import();
    assert.deepEqual(statuses, [
      "Profile 'cyan' does not exist on this mouse; create it with New in the list above.",
    ]);
    assert.deepEqual(bridge.calls, []);
  });

  for (const [name, text, message] of refusals) {
    it(`refuses ${name} before anything is sent`, async () => {
      const { model, bridge, page, statuses } = setup();
      model.yamlText.value = text;
      const busy: boolean[] = [];
      page.busy.subscribe((b) => busy.push(b));
      await model.import();
      assert.equal(statuses.length, 1);
      assert.match(statuses[0]!, message);
      assert.deepEqual(bridge.calls, []);
      assert.deepEqual(busy, [false]);
    });
  }
});
