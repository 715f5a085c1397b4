// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { FollowModel } from '../../../../src/app/sections/profiles/follow_model';
import type { AppProfilesState } from '../../../../src/bridge/records';
import { MockBridge } from '../../../../src/bridge/mock';
import { pageWith } from '../../../fixtures';
import { recordStatuses, sectionContext } from '../../../section_fixtures';

function appState(over: Partial<AppProfilesState> = {}): AppProfilesState {
  return {
    rules: [{ app: 'steam', name: 'Steam', profile: 'red' }],
    paused: false,
    seen: [
      { id: 'Steam', name: 'Steam' },
      { id: 'firefox', name: 'Mozilla Firefox' },
    ],
    focused: { id: 'firefox', name: 'Mozilla Firefox' },
    status: '',
    source: 'x11',
    file: '/home/u/.config/tavrik/app-profiles.yaml',
    ...over,
  };
}

function setup(state = appState()) {
  let current = state;
  const bridge = new MockBridge()
    .on('get_app_profiles', () => current)
    .on('set_app_profile', (args) => {
      if (args.profile === 'cyan') throw 'Could not write the rules file';
      current = {
        ...current,
        rules: [...current.rules.filter((r) => r.app !== args.app), args as never],
      };
      return current;
    })
    .on('remove_app_profile', (args) => {
      current = { ...current, rules: current.rules.filter((r) => r.app !== args.app) };
      return current;
    })
    .on('set_app_profiles_paused', (args) => (current = { ...current, paused: !!args.paused }));
  const page = pageWith(bridge);
  const statuses = recordStatuses(page);
  const model = new FollowModel(sectionContext(page, { profile: 'direct' }));
  return { bridge, model, statuses };
}

describe('Follow the application', () => {
  it('loads the rules quietly and offers the applications seen without a rule', async () => {
    const { model, statuses } = setup();
    await model.open();
    assert.deepEqual(statuses, []);
    assert.deepEqual(
      model.candidates().map((c) => c.id),
      ['firefox'],
      'Steam has a rule already, in another case',
    );
    assert.equal(model.statusLine(), 'Not following any application now.');
  });

  it('adds a rule with the name the desktop gave, then changes and removes it', async () => {
    const { model, bridge, statuses } = setup();
    await model.open();
    model.newProfile.value = 'blue';
    await model.add();
    assert.deepEqual(bridge.calls.at(-1), {
      name: 'set_app_profile',
      args: { app: 'firefox', name: 'Mozilla Firefox', profile: 'blue' },
    });
    assert.deepEqual(statuses.slice(-1), ['Rule added.']);
    assert.equal(model.candidates().length, 0);
    const rule = model.state.value!.rules.find((r) => r.app === 'firefox')!;
    await model.setProfile(rule, 'cyan');
    assert.deepEqual(statuses.slice(-1), ['Could not write the rules file']);
    assert.equal(model.state.value!.rules.find((r) => r.app === 'firefox')!.profile, 'blue');
    await model.remove(rule);
    assert.deepEqual(statuses.slice(-1), ['Rule removed.']);
    assert.deepEqual(
      model.candidates().map((c) => c.id),
      ['firefox'],
    );
  });

  it('says what it follows, and why it follows nothing', async () => {
    const cases: [Partial<AppProfilesState>, string][] = [
      [{ status: 'Following Steam: profile red' }, 'Following Steam: profile red'],
      [{ paused: true }, 'All rules are paused.'],
      [
        { problem: 'app-profiles.yaml, line 3: unknown profile' },
        'Not following: the rules file is refused.',
      ],
      [{ source: '' }, 'This desktop does not tell tavrik which application has the focus.'],
    ];
    for (const [over, line] of cases) {
      const { model } = setup(appState(over));
      await model.open();
      assert.equal(model.statusLine(), line, JSON.stringify(over));
    }
  });

  it('pauses and resumes all rules', async () => {
    const { model, statuses } = setup();
    await model.open();
    await model.setPaused(true);
    assert.equal(model.state.value!.paused, true);
    await model.setPaused(false);
    assert.deepEqual(
      statuses.filter((s) => !s.endsWith('...')),
      ['All rules paused.', 'Rules resumed.'],
    );
  });

  it('shows nothing when the app has no rules to tell (the command fails)', async () => {
    const bridge = new MockBridge();
    const page = pageWith(bridge);
    const statuses = recordStatuses(page);
    const model = new FollowModel(sectionContext(page));
    await model.open();
    assert.equal(model.state.value, null);
    assert.deepEqual(statuses, []);
  });
});
