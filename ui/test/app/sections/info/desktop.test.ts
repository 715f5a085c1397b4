// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { DesktopModel, problemText } from '../../../../src/app/sections/info/desktop';
import { MockBridge } from '../../../../src/bridge/mock';
import type { DesktopSettings } from '../../../../src/bridge/records';
import { ManualClock, pageWith } from '../../../fixtures';
import { recordStatuses } from '../../../section_fixtures';

function setup(stored: DesktopSettings = { notifications: true, runInBackground: false }) {
  let held = { ...stored };
  const bridge = new MockBridge()
    .on('get_desktop_settings', () => held)
    .on('set_desktop_settings', (args) => (held = { ...held, ...args }));
  const page = pageWith(bridge, new ManualClock());
  const statuses = recordStatuses(page);
  return { bridge, page, statuses, model: new DesktopModel(page) };
}

describe('tavrik on this desktop', () => {
  it('loads both switches quietly, and shows none when they cannot be read', async () => {
    const { model, statuses, bridge, page } = setup();
    await model.load();
    assert.deepEqual(model.settings.value, { notifications: true, runInBackground: false });
    assert.deepEqual(statuses, []);
    bridge.on('get_desktop_settings', () => {
      throw 'Unknown command';
    });
    const other = new DesktopModel(page);
    await other.load();
    assert.equal(other.settings.value, null);
  });

  it('writes one switch at a time and shows what the app answers', async () => {
    const { model, bridge, statuses } = setup();
    await model.load();
    await model.set('runInBackground', true);
    assert.deepEqual(bridge.calls.at(-1), {
      name: 'set_desktop_settings',
      args: { runInBackground: true },
    });
    assert.equal(model.settings.value?.runInBackground, true);
    await model.set('notifications', false);
    assert.deepEqual(bridge.calls.at(-1)?.args, { notifications: false });
    assert.deepEqual(model.settings.value, { notifications: false, runInBackground: true });
    assert.deepEqual(statuses.slice(-2), [
      'tavrik will start in the background after login.',
      'Battery notifications off.',
    ]);
    assert.equal(model.writing.value, null);
  });

  it('keeps the switch as it was when the write fails, and says why', async () => {
    const { model, bridge, statuses } = setup();
    await model.load();
    bridge.on('set_desktop_settings', () => {
      throw 'Could not write /home/u/.config/autostart/io.github.tavrik.Tavrik.desktop: Permission denied';
    });
    await model.set('runInBackground', true);
    assert.equal(model.settings.value?.runInBackground, false);
    assert.match(statuses.at(-1) ?? '', /Permission denied/);
    assert.equal(model.writing.value, null);
  });

  it('says when the settings file was replaced by the defaults', async () => {
    const problem =
      'The settings file /c/tavrik/settings.ini could not be read (bad group); it was replaced by the defaults';
    const { model } = setup({ notifications: true, runInBackground: false, problem });
    await model.load();
    assert.equal(problemText(model.settings.value), problem);
    assert.equal(problemText({ notifications: true, runInBackground: false }), '');
    assert.equal(problemText(null), '');
  });
});
