// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  MacroModel,
  NO_MACRO_LABEL,
  STOP_HOLD_MS,
} from '../../../../src/app/sections/macros/model';
import { MockBridge } from '../../../../src/bridge/mock';
import type { MacroDefinition } from '../../../../src/bridge/records';
import { ManualClock, pageWith } from '../../../fixtures';
import { MockFileDialogs, recordStatuses, sectionContext } from '../../../section_fixtures';

const DELAY = (value: number) => ({ category: 'delay', payload: { value } });

// A mouse's macro store behind a mock bridge.
function setup(stored: Record<number, MacroDefinition> = {}) {
  const store = new Map(Object.entries(stored).map(([id, d]) => [Number(id), d]));
  const ids = () => [...store.keys()].sort((a, b) => a - b);
  const bridge = new MockBridge()
    .on('list_macros', ids)
    .on('get_macro_definition', ({ macroId }) => {
      const found = store.get(macroId as number);
      if (!found) throw `Macro ${macroId} is not stored`;
      return { macroInfoHex: null, ...found, macroId };
    })
    .on('set_macro_definition', ({ macroId, definition }) => {
      const d = definition as MacroDefinition;
      if (d.operations.some((op) => op.category === 'bad'))
        throw "Unsupported macro operation category 'bad'";
      store.set(macroId as number, d);
      return ids();
    })
    .on('delete_macro', ({ macroId }) => {
      store.delete(macroId as number);
      return ids();
    })
    .on('reset_macro_flash', () => {
      store.clear();
      return ids();
    });
  const clock = new ManualClock();
  const page = pageWith(bridge, clock);
  const statuses = recordStatuses(page);
  const files = new MockFileDialogs();
  const ctx = sectionContext(page, { files, clock });
  const model = new MacroModel(ctx);
  const sent = () => bridge.calls.filter((c) => c.name !== 'list_macros');
  return { bridge, page, model, statuses, store, files, sent, scope: ctx.scope, clock };
}

describe('Macros section', () => {
  it('lists the stored macros when opened, as 0x{id} options after an empty choice', async () => {
    const { model, statuses } = setup({
      1: { macroId: 1, operations: [] },
      42: { macroId: 42, operations: [] },
    });
    await model.open();
    assert.deepEqual(statuses, ['Loading macros...', 'Macros loaded.']);
    assert.deepEqual(
      model.options().map((o) => o.label),
      [NO_MACRO_LABEL, '0x0001', '0x002a'],
    );
  });

  it('asks for a selection before Load or Delete and sends nothing', async () => {
    const { model, statuses, sent } = setup({ 1: { macroId: 1, operations: [] } });
    await model.open();
    await model.load();
    await model.remove();
    assert.deepEqual(statuses.slice(2), ['Select a macro to load.', 'Select a macro to delete.']);
    assert.deepEqual(sent(), []);
  });

  it('loads a macro as YAML, targets its ID and writes its info back with the next save', async () => {
    const { model, statuses, bridge } = setup({
      7: { macroId: 7, macroInfoHex: '00014b', operations: [DELAY(100)] },
    });
    await model.open();
    model.select('7');
    await model.load();
    assert.deepEqual(statuses.slice(2), ['Loading macro 0x0007...', 'Macro loaded.']);
    assert.equal(model.macroYaml.value, '- - delay\n  - value: 100\n');
    assert.equal(model.targetText.value, '0x0007');
    assert.equal(model.target.value, 7);
    await model.save();
    assert.deepEqual(bridge.calls.at(-1), {
      name: 'set_macro_definition',
      args: {
        macroId: 7,
        definition: { macroId: 7, macroInfoHex: '00014b', operations: [DELAY(100)] },
      },
    });
  });

  it('saves under a hexadecimal or decimal target and refuses what it cannot read', async () => {
    const { model, statuses, bridge, page } = setup();
    model.macroYaml.value = '- [delay, {value: 5}]\n';
    for (const text of ['0x2a', '42']) {
      model.targetText.value = text;
      await model.save();
    }
    assert.deepEqual(statuses, [
      'Saving macro 0x002a...',
      'Macro saved.',
      'Saving macro 0x002a...',
      'Macro saved.',
    ]);
    const saves = bridge.calls.filter((c) => c.name === 'set_macro_definition');
    assert.deepEqual(
      saves.map((c) => c.args),
      [0, 1].map(() => ({ macroId: 42, definition: { macroId: 42, operations: [DELAY(5)] } })),
    );
    assert.deepEqual(model.macros.value, [42]);

    const refusals: [string, string, string][] = [
      ['0X2a', '- [delay, {value: 5}]', 'Choose a target macro ID before saving.'],
      ['', '- [delay, {value: 5}]', 'Choose a target macro ID before saving.'],
      ['1', 'delay: 5', 'Could not parse macro YAML: Macro YAML must be a list of operations'],
      [
        '1',
        '- [delay]',
        'Could not parse macro YAML: Macro operation pair must contain exactly two items',
      ],
      [
        '1',
        '- {payload: 1}',
        'Could not parse macro YAML: Macro operation object is missing category',
      ],
      [
        '1',
        '['.repeat(100_000),
        'Could not parse macro YAML: The text is nested more than 64 levels deep at line 1, column 65',
      ],
    ];
    for (const [target, text, message] of refusals) {
      statuses.length = 0;
      model.targetText.value = target;
      model.macroYaml.value = text;
      const busy: boolean[] = [];
      const stop = page.busy.subscribe((b) => busy.push(b));
      await model.save();
      stop();
      assert.deepEqual(statuses, [message], `${target} / ${text}`);
      assert.deepEqual(busy, [false], 'the busy flag is not set');
    }
    assert.equal(bridge.calls.filter((c) => c.name === 'set_macro_definition').length, 2);
  });

  it('deletes the selected macro, clears the selection and forgets its info', async () => {
    const { model, statuses, bridge } = setup({
      3: { macroId: 3, macroInfoHex: 'aa', operations: [] },
      4: { macroId: 4, operations: [] },
    });
    await model.open();
    model.select('3');
    await model.load();
    await model.remove();
    await model.remove();
    assert.deepEqual(statuses.slice(-2), ['Deleting macro 0x0003...', 'Macro deleted.']);
    assert.equal(model.deleteConfirm.armed.value, false);
    assert.deepEqual(model.macros.value, [4]);
    assert.equal(model.selected.value, null);
    model.targetText.value = '3';
    await model.save();
    const saved = bridge.calls.at(-1)?.args.definition as MacroDefinition;
    assert.equal('macroInfoHex' in saved, false, 'no info left to send');
  });

  it('exports all macros in key-text order, and an empty list as an empty mapping', async () => {
    const { model, statuses, store } = setup({
      2: { macroId: 2, operations: [DELAY(2)] },
      10: { macroId: 10, operations: [DELAY(10)] },
    });
    await model.open();
    await model.exportAll();
    assert.equal(
      model.allYaml.value,
      '"10":\n  - - delay\n    - value: 10\n"2":\n  - - delay\n    - value: 2\n',
    );
    assert.equal(statuses.at(-1), 'All macros exported.');

    store.clear();
    await model.open();
    await model.exportAll();
    assert.equal(model.allYaml.value, '{}\n');
    assert.equal(statuses.at(-1), 'All macros exported.');
  });

  it('stops the export at the first failure and keeps the text', async () => {
    const { model, statuses, bridge, store } = setup({
      1: { macroId: 1, operations: [] },
      2: { macroId: 2, operations: [] },
      3: { macroId: 3, operations: [] },
    });
    await model.open();
    store.delete(2);
    model.allYaml.value = 'kept';
    await model.exportAll();
    assert.equal(statuses.at(-1), 'Macro 2 is not stored');
    assert.equal(model.allYaml.value, 'kept');
    assert.deepEqual(
      bridge.calls.filter((c) => c.name === 'get_macro_definition').map((c) => c.args.macroId),
      [1, 2],
    );
  });

  it('imports entries in key-text order, skips keys that name no macro and reloads the list', async () => {
    const { model, statuses, bridge } = setup();
    model.allYaml.value =
      '2: [[delay, {value: 2}]]\n10: [[delay, {value: 10}]]\nx: [[delay, {value: 0}]]\n';
    await model.importAll();
    assert.deepEqual(
      bridge.calls.map((c) => [c.name, c.args.macroId]),
      [
        ['set_macro_definition', 10],
        ['set_macro_definition', 2],
        ['list_macros', undefined],
      ],
    );
    assert.deepEqual(bridge.calls[0]?.args.definition, { macroId: 10, operations: [DELAY(10)] });
    assert.deepEqual(statuses, ['Importing all macros...', 'All macros imported.']);
    assert.deepEqual(model.macros.value, [2, 10]);
  });

  // A failure names the entry it stopped at and the macros written before it and not. Each
  // case: the text, the status it ends with, the IDs the list holds and those sent.
  const importFailures: [string, string, string, number[], number[]][] = [
    [
      'a failing command',
      '1: [[delay, {value: 1}]]\n2: [[bad, {}]]\nx: []\n3: [[delay, {value: 3}]]\n',
      "Unsupported macro operation category 'bad' (stopped at macro 0x0002; imported before " +
        'it: 0x0001; not imported: 0x0003)',
      [1],
      [1, 2],
    ],
    [
      'an entry that breaks the macro rules',
      '1: [[delay, {value: 1}]]\n2: {category: delay}\n3: []\n',
      'Could not parse imported macro 2: Macro YAML must be a list of operations (stopped at ' +
        'macro 0x0002; imported before it: 0x0001; not imported: 0x0003)',
      [1],
      [1],
    ],
    [
      'the first entry, with nothing after it',
      '7: [[bad, {}]]\n',
      "Unsupported macro operation category 'bad' (stopped at macro 0x0007; imported before " +
        'it: none)',
      [],
      [7],
    ],
    [
      'a text that is not a mapping',
      '- [delay, 1]\n',
      'Could not parse all-macros YAML: All macros YAML must be a mapping from macro IDs to operations',
      [],
      [],
    ],
    ['bad syntax', '1: [\n', 'Could not parse all-macros YAML: ', [], []],
    [
      'a text nested too deeply',
      `1: ${'['.repeat(100_000)}`,
      'Could not parse all-macros YAML: The text is nested more than 64 levels deep',
      [],
      [],
    ],
  ];
  for (const [name, text, message, written, sent] of importFailures) {
    it(`stops the import at ${name}, keeping the list the device answered last`, async () => {
      const { model, statuses, bridge } = setup();
      model.allYaml.value = text;
      await model.importAll();
      assert.ok(statuses.at(-1)?.startsWith(message), statuses.at(-1));
      assert.deepEqual(
        bridge.calls.filter((c) => c.name === 'set_macro_definition').map((c) => c.args.macroId),
        sent,
      );
      assert.equal(bridge.names().includes('list_macros'), false);
      assert.deepEqual(model.macros.value, written);
    });
  }

  it('resets the macro flash and empties the list', async () => {
    const { model, statuses } = setup({ 5: { macroId: 5, operations: [] } });
    await model.open();
    model.select('5');
    await model.resetFlash();
    await model.resetFlash();
    assert.equal(model.resetConfirm.armed.value, false);
    assert.deepEqual(statuses.slice(-2), [
      'Resetting macro flash...',
      'Macro flash reset completed.',
    ]);
    assert.deepEqual(model.macros.value, []);
    assert.equal(model.selected.value, null);
  });

  it('erases only on a second press: Delete and Reset Flash arm first, and disarm as they should', async () => {
    const { model, bridge, sent, store } = setup({
      1: { macroId: 1, operations: [] },
      2: { macroId: 2, operations: [] },
    });
    await model.open();
    const armed = () => [model.deleteConfirm.armed.value, model.resetConfirm.armed.value];

    // Each first press arms and sends nothing; arming one disarms the other.
    model.select('1');
    await model.remove();
    assert.deepEqual(armed(), [true, false]);
    await model.resetFlash();
    assert.deepEqual(armed(), [false, true]);
    await model.remove();
    assert.deepEqual(armed(), [true, false]);
    assert.deepEqual(sent(), []);

    // Choosing another macro disarms Delete, so that a confirm never deletes a macro other
    // than the one it was armed for.
    model.select('2');
    assert.deepEqual(armed(), [false, false]);
    await model.remove();
    await model.remove();
    assert.deepEqual(
      sent().map((c) => [c.name, c.args.macroId]),
      [['delete_macro', 2]],
    );
    assert.deepEqual([...store.keys()], [1]);

    // A failed deletion stays armed, to be confirmed again.
    bridge.on('delete_macro', () => {
      throw 'Device reported command failure';
    });
    model.select('1');
    await model.remove();
    await model.remove();
    assert.deepEqual(armed(), [true, false]);
    assert.deepEqual([...store.keys()], [1]);
    assert.equal(bridge.names().includes('reset_macro_flash'), false);
  });

  it('saves the all-macros text to a file and opens one into it without sending anything', async () => {
    const { model, statuses, files, bridge } = setup();
    model.allYaml.value = '"1": []\n';
    files.answers.push({ name: 'backup.yaml' }, null, 'Could not save x.yaml: Permission denied');
    await model.files.save('tavrik-macros.yaml', model.allYaml.value);
    await model.files.save('tavrik-macros.yaml', model.allYaml.value);
    await model.files.save('tavrik-macros.yaml', model.allYaml.value);
    assert.deepEqual(files.asked[0], {
      kind: 'save',
      name: 'tavrik-macros.yaml',
      text: '"1": []\n',
    });
    assert.deepEqual(statuses, ['Saved backup.yaml.', 'Could not save x.yaml: Permission denied']);

    files.answers.push({ name: 'm.yaml', text: '"7": []\n' }, null, 'm.yaml is not UTF-8 text');
    assert.equal(await model.files.open(), '"7": []\n');
    assert.equal(await model.files.open(), null);
    assert.equal(await model.files.open(), null);
    assert.deepEqual(statuses.slice(2), ['Opened m.yaml.', 'm.yaml is not UTF-8 text']);
    assert.deepEqual(bridge.calls, []);
  });

  describe('recording', () => {
    const key = (type: 'keydown' | 'keyup', code: string, time: number, repeat = false) =>
      ({ type, code, time, repeat }) as const;
    const button = (type: 'mousedown' | 'mouseup', time: number) =>
      ({ type, button: 0, time }) as const;
    const TYPED = [
      key('keydown', 'KeyA', 1000),
      key('keydown', 'KeyA', 1030, true),
      key('keyup', 'KeyA', 1120),
      button('mousedown', 1125),
      button('mouseup', 1200),
    ];

    it('counts the events and writes them as Macro YAML on Stop, which Save sends', async () => {
      const { model, bridge } = setup();
      const rec = model.recording;
      model.macroYaml.value = 'replaced';
      rec.start();
      assert.deepEqual(
        TYPED.map((input) => rec.capture(input)),
        [true, false, true, true, true],
      );
      assert.equal(rec.count.value, 4);
      assert.equal(model.macroYaml.value, 'replaced', 'nothing written before Stop');
      rec.stop();
      assert.equal(rec.active.value, false);
      assert.equal(rec.capture(key('keydown', 'KeyB', 1300)), false, 'nothing after Stop');
      assert.equal(
        model.macroYaml.value,
        [
          '- - keyboard',
          '  - key: 4 # A',
          '    is_up: false',
          '- - delay',
          '  - value: 120',
          '- - keyboard',
          '  - key: 4 # A',
          '    is_up: true',
          '- - mouse_button',
          '  - button: LEFT',
          '- - delay',
          '  - value: 80',
          '- - mouse_button',
          '  - button: NONE',
          '',
        ].join('\n'),
      );
      assert.equal(bridge.calls.length, 0, 'nothing sent to the mouse');
      model.targetText.value = '9';
      await model.save();
      assert.deepEqual(
        (bridge.calls[0]?.args.definition as MacroDefinition).operations.map((op) => op.category),
        ['keyboard', 'delay', 'keyboard', 'mouse_button', 'delay', 'mouse_button'],
      );
    });

    it('takes the threshold and the no-delay choice at Stop', () => {
      const { model } = setup();
      const rec = model.recording;
      const delays = () => {
        rec.start();
        for (const input of TYPED) rec.capture(input);
        rec.stop();
        return [...model.macroYaml.value.matchAll(/value: (\d+)/g)].map((m) => Number(m[1]));
      };
      assert.equal(rec.mergeBelowMs.value, 10);
      assert.deepEqual(delays(), [120, 80]);
      for (const text of ['150', ' 150 ', 'x', '-5', '1.5', '65536', '']) rec.setMergeBelow(text);
      assert.equal(rec.mergeBelowMs.value, 150, 'only whole milliseconds up to 65535');
      assert.deepEqual(delays(), [200], 'pauses below 150 ms carried into the next');
      rec.setMergeBelow('0');
      rec.withoutDelays.value = true;
      assert.deepEqual(delays(), []);
    });

    it('leaves the text alone for an empty recording and says which keys it left out', () => {
      const { model, statuses } = setup();
      model.macroYaml.value = 'kept';
      model.recording.start();
      model.recording.capture(key('keydown', 'MediaPlayPause', 0));
      model.recording.capture(key('keyup', 'MediaPlayPause', 10));
      model.recording.stop();
      assert.equal(model.macroYaml.value, 'kept');
      assert.deepEqual(statuses, ['Left out 1 key press without a HID key code.']);
    });

    it('ends when Escape is held for a second, leaving that Escape out; a tap is recorded', () => {
      const { model, clock } = setup();
      const rec = model.recording;
      rec.start();
      rec.capture(key('keydown', 'Escape', 0));
      clock.advance(400);
      rec.capture(key('keyup', 'Escape', 400));
      clock.advance(STOP_HOLD_MS);
      assert.equal(rec.active.value, true, 'a tap does not stop it');
      rec.capture(key('keydown', 'KeyA', 1500));
      rec.capture(key('keydown', 'Escape', 1600));
      rec.capture(key('keydown', 'Escape', 2100, true));
      assert.equal(rec.count.value, 4);
      clock.advance(STOP_HOLD_MS - 1);
      assert.equal(rec.active.value, true);
      clock.advance(1);
      assert.equal(rec.active.value, false, 'held for a second');
      assert.equal(rec.capture(key('keyup', 'Escape', 2700)), false, 'its release is not recorded');
      assert.deepEqual(
        [
          ...model.macroYaml.value.matchAll(/key: (\d+)(?: #.*)?\n\s+is_up: (\w+)|value: (\d+)/g),
        ].map((m) => (m[3] ? `delay ${m[3]}` : `${m[1]} ${m[2] === 'true' ? 'up' : 'down'}`)),
        ['41 down', 'delay 400', '41 up', 'delay 1100', '4 down', '4 up'],
      );
      assert.equal(clock.pending, 0);

      // Stop pressed while Escape is held leaves it in, and no timer behind.
      rec.start();
      rec.capture(key('keydown', 'Escape', 5000));
      rec.stop();
      assert.equal(clock.pending, 0);
      assert.match(model.macroYaml.value, /key: 41 # Escape\n\s+is_up: true/);
    });

    it('ends without writing when the section is left', () => {
      const { model, scope, clock } = setup();
      model.recording.start();
      model.recording.capture(key('keydown', 'KeyA', 0));
      model.recording.capture(key('keydown', 'Escape', 1));
      scope.dispose();
      assert.equal(model.recording.active.value, false);
      assert.equal(clock.pending, 0, 'no hold left running');
      assert.equal(model.recording.capture(key('keyup', 'KeyA', 5)), false);
      model.recording.stop();
      assert.equal(model.macroYaml.value, '');
    });
  });
});
