// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { signal } from '@preact/signals';

import { MouseViewer } from '../../../../src/app/mouse3d/viewer';
import type { PageModel } from '../../../../src/app/page_model';
import { ASSIGNABLE_BUTTONS } from '../../../../src/app/sections/button/actions';
import { ButtonModel, NOT_LOADED } from '../../../../src/app/sections/button/model';
import { Scope } from '../../../../src/app/sections/section';
import { MockBridge } from '../../../../src/bridge/mock';
import type { ButtonMappingState } from '../../../../src/bridge/records';
import { deviceState, ManualClock, pageWith } from '../../../fixtures';

const KEYS = ASSIGNABLE_BUTTONS.map((b) => b.value);

function mapping(button: string, hypershift = false, profile = 'direct'): ButtonMappingState {
  return hypershift
    ? { profile, button, hypershift, category: 'disabled', payload: {} }
    : {
        profile,
        button,
        hypershift,
        category: 'mouse',
        payload: { double_click: false, fn: 'left' },
      };
}

// A mouse behind the mock bridge: answers each read on a later turn (so reads can overlap
// when the page lets them), fails the reads named in `failing`, keeps what is written, and
// can hold its answers until the test releases them.
class FakeMouse {
  readonly bridge = new MockBridge();
  readonly stored = new Map<string, ButtonMappingState>();
  failing = new Set<string>();
  inFlight = 0;
  maxInFlight = 0;
  held: (() => void)[] | null = null;

  constructor() {
    this.bridge.on('get_button_mapping', (args) => {
      const { button, hypershift, profile } = args as {
        button: string;
        hypershift: boolean;
        profile: string;
      };
      return this.answer(() => {
        if (this.failing.has(button)) throw 'Device reported command failure';
        return this.stored.get(`${button}:${hypershift}`) ?? mapping(button, hypershift, profile);
      });
    });
    this.bridge.on('set_button_mapping', (args) => {
      const written = (args as { mapping: ButtonMappingState }).mapping;
      return this.answer(() => {
        this.stored.set(`${written.button}:${written.hypershift}`, written);
        return written;
      });
    });
  }

  private answer<T>(reply: () => T): Promise<T> {
    this.inFlight += 1;
    this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
    return new Promise<T>((resolve, reject) => {
      const go = () =>
        setImmediate(() => {
          this.inFlight -= 1;
          try {
            resolve(reply());
          } catch (e) {
            reject(e);
          }
        });
      if (this.held) this.held.push(go);
      else go();
    });
  }

  release(): void {
    const held = this.held ?? [];
    this.held = null;
    for (const go of held) go();
  }

  reads(): { button: unknown; hypershift: unknown; profile: unknown }[] {
    return this.bridge.calls
      .filter((c) => c.name === 'get_button_mapping')
      .map((c) => ({
        button: c.args.button,
        hypershift: c.args.hypershift,
        profile: c.args.profile,
      }));
  }
}

interface Setup {
  mouse: FakeMouse;
  page: PageModel;
  model: ButtonModel;
  scope: Scope;
  profile: ReturnType<typeof signal<string>>;
  statuses: string[];
}

function setup(): Setup {
  const mouse = new FakeMouse();
  const clock = new ManualClock();
  const page = pageWith(mouse.bridge, clock);
  const statuses: string[] = [];
  const setStatus = page.setStatus.bind(page);
  page.setStatus = (text, progress) => {
    statuses.push(text);
    setStatus(text, progress);
  };
  const scope = new Scope(clock.schedule);
  const profile = signal('direct');
  const model = new ButtonModel(
    {
      page,
      device: deviceState(),
      selectedProfile: profile,
      scope,
      longLived: (key) => key.create(),
    },
    new MouseViewer(),
  );
  return { mouse, page, model, scope, profile, statuses };
}

const settle = () => new Promise((r) => setTimeout(r, 5));

describe('button section model', () => {
  it('reads every button once, in list order, one at a time; only the selected one reports', async () => {
    const { mouse, model, statuses, page } = setup();
    const opened = model.open();
    assert.deepEqual(KEYS.map((k) => model.rowText(k)).slice(0, 2), ['Loading', 'Pending']);
    await opened;
    assert.deepEqual(
      mouse.reads().map((r) => r.button),
      KEYS,
    );
    assert.ok(mouse.reads().every((r) => r.hypershift === false && r.profile === 'direct'));
    assert.equal(mouse.maxInFlight, 1);
    assert.deepEqual(statuses, [
      'Loading left mapping for profile direct...',
      'Button mapping loaded.',
    ]);
    assert.equal(page.busy.value, false);
    assert.ok(KEYS.every((k) => model.rowText(k) === 'Mouse'));
    assert.deepEqual(model.working.value, mapping('left'));
    assert.equal(model.selectedCategory(NOT_LOADED), 'Mouse');
  });

  it('leaves a button whose read failed "Pending", and the selected one "Not loaded"', async () => {
    const { mouse, model, statuses, page } = setup();
    mouse.failing = new Set(['left', 'aim']);
    await model.open();
    assert.equal(model.rowText('left'), 'Pending');
    assert.equal(model.rowText('aim'), 'Pending');
    assert.equal(model.rowText('right'), 'Mouse');
    assert.equal(model.selectedCategory(NOT_LOADED), NOT_LOADED);
    assert.equal(model.working.value, null);
    assert.equal(model.selectedFailed.value, true);
    // The selected button's failure is reported; the list's own stays silent.
    assert.deepEqual(statuses, [
      'Loading left mapping for profile direct...',
      'Device reported command failure',
    ]);
    assert.deepEqual(
      page.toasts.value.map((t) => t.text),
      ['Device reported command failure'],
    );
    // Reload tries again.
    mouse.failing.clear();
    await model.reload();
    assert.equal(model.rowText('left'), 'Mouse');
    assert.equal(model.selectedFailed.value, false);
    assert.deepEqual(model.working.value, mapping('left'));
  });

  it('switching the layer reads everything again and drops the answers of the old layer', async () => {
    const { mouse, model } = setup();
    mouse.held = [];
    const first = model.open();
    await settle();
    const switched = model.setHypershift(true);
    mouse.release();
    await Promise.all([first, switched]);
    const reads = mouse.reads();
    assert.deepEqual(reads[0], { button: 'left', hypershift: false, profile: 'direct' });
    assert.deepEqual(
      reads.slice(1).map((r) => [r.button, r.hypershift]),
      KEYS.map((k) => [k, true]),
    );
    assert.ok(KEYS.every((k) => model.rowText(k) === 'Disabled'));
    assert.deepEqual(model.working.value, mapping('left', true));
  });

  it('selecting another button drops unapplied edits and reads its mapping afresh', async () => {
    const { mouse, model, statuses } = setup();
    await model.open();
    model.chooseCategory('macro');
    assert.deepEqual(model.working.value?.payload, { macro_id: 0, mode: 'macro_fixed', times: 1 });
    assert.equal(model.rowText('left'), 'Mouse');
    await model.select('forward');
    assert.equal(model.working.value?.button, 'forward');
    assert.equal(statuses.at(-2), 'Loading forward mapping for profile direct...');
    await model.select('left');
    assert.deepEqual(model.working.value, mapping('left'));
    assert.equal(mouse.bridge.names().filter((n) => n === 'set_button_mapping').length, 0);
  });

  it('applies the working copy as edited, turbo off as null, and shows what the mouse reports', async () => {
    const { mouse, model, statuses, profile } = setup();
    profile.value = 'red';
    await model.open();
    await model.select('right');
    model.chooseCategory('keyboard');
    model.edit({ key: 40, modifier: ['left_shift'], turbo: null });
    await model.apply();
    const sent = mouse.bridge.calls.find((c) => c.name === 'set_button_mapping')?.args;
    assert.deepEqual(sent, {
      mapping: {
        profile: 'red',
        button: 'right',
        hypershift: false,
        category: 'keyboard',
        payload: { key: 40, modifier: ['left_shift'], turbo: null },
      },
    });
    assert.deepEqual(statuses.slice(-2), ['Writing button mapping...', 'Button mapping applied.']);
    assert.equal(model.rowText('right'), 'Keyboard');
    assert.equal(model.rowText('left'), 'Mouse');
  });

  it('keeps edits made while a write was on its way; Reload replaces them', async () => {
    const { mouse, model, statuses } = setup();
    await model.open();
    model.chooseCategory('consumer');
    mouse.held = [];
    const applying = model.apply();
    await settle();
    model.edit({ fn: 205 });
    mouse.release();
    await applying;
    assert.deepEqual(model.working.value?.payload, { fn: 205 });
    assert.equal(model.rowText('left'), 'Consumer');
    await model.reload();
    assert.deepEqual(model.working.value?.payload, { fn: 176 });
    assert.deepEqual(statuses.slice(-2), [
      'Reloading button mapping...',
      'Button mapping reloaded.',
    ]);
  });

  it('does not let an older read of the selected button overwrite a newer one', async () => {
    const { mouse, model } = setup();
    await model.open();
    mouse.held = [];
    const toRight = model.select('right');
    const backToLeft = model.select('left');
    mouse.stored.set('right:false', { ...mapping('right'), category: 'disabled', payload: {} });
    mouse.release();
    await Promise.all([toRight, backToLeft]);
    assert.equal(model.working.value?.button, 'left');
    assert.equal(model.rowText('right'), 'Disabled');
  });

  it('stops reading the list when the section is left', async () => {
    const { mouse, model, scope } = setup();
    mouse.held = [];
    const opened = model.open();
    await settle();
    scope.dispose();
    mouse.release();
    await opened;
    assert.deepEqual(
      mouse.reads().map((r) => r.button),
      ['left'],
    );
  });
});
