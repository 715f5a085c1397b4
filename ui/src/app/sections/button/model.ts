// SPDX-License-Identifier: GPL-3.0-or-later
// The Button section's state and flows: the selected button and layer, the mappings read
// for the list, the editor's working copy of the selected button's mapping, and the reads
// and the write that fill and send them.
import { signal } from '@preact/signals';

import type { ButtonMappingQueryArgs } from '../../../bridge/commands';
import type { ButtonMappingState } from '../../../bridge/records';
import type { MouseViewer } from '../../mouse3d/viewer';
import type { SectionContext } from '../section';
import { ASSIGNABLE_BUTTONS, categoryLabel, defaultPayload } from './actions';
import type { Payload } from './payload';
import { mappingSummary } from './summary';

export const NOT_LOADED = 'Not loaded';
export const ROW_LOADING = 'Loading';
export const ROW_PENDING = 'Pending';

export class ButtonModel {
  readonly selected = signal('left');
  readonly hypershift = signal(false);
  // The mappings read for the current layer, by button.
  readonly loaded = signal<Readonly<Record<string, ButtonMappingState>>>({});
  // Reads in flight for the current layer, by button.
  readonly loading = signal<Readonly<Record<string, number>>>({});
  // The editor's copy of the selected button's mapping: edits change only this, until
  // "Apply Mapping" sends it. Absent until it has been read.
  readonly working = signal<ButtonMappingState | null>(null);
  // The selected button's mapping could not be read (and no copy is held).
  readonly selectedFailed = signal(false);
  // Counts replacements of the working copy from outside the editor (a read, a write, a new
  // category), so that editors start again from it and drop text typed into them.
  readonly workingVersion = signal(0);

  // Every read belongs to one round of the layer; a layer change starts a new round and
  // makes the answers of older rounds stale.
  private round = 0;
  // The newest read of the selected button; older ones may not replace the working copy.
  private selectedRead = 0;

  constructor(
    private readonly ctx: SectionContext,
    // The shell's 3D viewer, which the section's view attaches to its canvas.
    readonly viewer: MouseViewer,
  ) {}

  // A device operation of the page is running (the actions wait for it).
  get busy(): boolean {
    return this.ctx.page.busy.value;
  }

  open(): Promise<void> {
    return this.loadLayer();
  }

  // The text of a button's row in the list.
  rowText(button: string): string {
    const mapping = this.loaded.value[button];
    if (mapping) return categoryLabel(mapping.category);
    return (this.loading.value[button] ?? 0) > 0 ? ROW_LOADING : ROW_PENDING;
  }

  // What the button's mapping does, in a few words; empty before it is read.
  rowSummary(button: string): string {
    const mapping = this.loaded.value[button];
    return mapping ? mappingSummary(mapping) : '';
  }

  // The category of the selected button's mapping as read, or `fallback` before that.
  selectedCategory(fallback: string): string {
    const mapping = this.loaded.value[this.selected.value];
    return mapping ? categoryLabel(mapping.category) : fallback;
  }

  // Selecting another button reads its mapping afresh; unapplied edits are dropped.
  select(button: string): Promise<void> {
    if (button === this.selected.peek()) return Promise.resolve();
    this.selected.value = button;
    this.setWorking(null);
    return this.readSelected('load');
  }

  // Switching the layer reads the whole list and the selected button again.
  setHypershift(on: boolean): Promise<void> {
    if (on === this.hypershift.peek()) return Promise.resolve();
    this.hypershift.value = on;
    return this.loadLayer();
  }

  // A category chosen in the grid starts from its default payload.
  chooseCategory(category: string): void {
    const working = this.working.peek();
    if (!working) return;
    this.setWorking({ ...working, category, payload: defaultPayload(category) });
  }

  // An edit of the working copy's payload (nothing is sent).
  edit(payload: Payload): void {
    const working = this.working.peek();
    if (working) this.working.value = { ...working, payload };
  }

  async apply(): Promise<void> {
    const mapping = this.working.peek();
    if (!mapping) return;
    const round = this.round;
    await this.ctx.page.run({
      progress: 'Writing button mapping...',
      call: (flow) => flow.call('set_button_mapping', { mapping }),
      // What the mouse reports now replaces the copy, unless it was edited meanwhile.
      onOk: (state) => {
        if (round === this.round) this.adopt(state, this.working.peek() === mapping);
      },
      success: 'Button mapping applied.',
    });
  }

  reload(): Promise<void> {
    return this.readSelected('reload');
  }

  private loadLayer(): Promise<void> {
    this.round += 1;
    this.selectedRead += 1;
    this.loaded.value = {};
    this.loading.value = {};
    this.selectedFailed.value = false;
    this.setWorking(null);
    return this.readList(this.round);
  }

  private query(button: string): ButtonMappingQueryArgs {
    return {
      profile: this.ctx.selectedProfile.value,
      button,
      hypershift: this.hypershift.peek(),
    };
  }

  // Reads every button in list order, one after the other. The selected button's read is
  // the editor's and reports like one; the others are silent, and a button whose read fails
  // stays without a mapping.
  private async readList(round: number): Promise<void> {
    for (const { value: button } of ASSIGNABLE_BUTTONS) {
      if (round !== this.round || this.ctx.scope.disposed) return;
      if (this.loaded.peek()[button] || this.isLoading(button)) continue;
      const forEditor =
        button === this.selected.peek() &&
        this.working.peek() === null &&
        !this.selectedFailed.peek();
      if (forEditor) await this.readSelected('load');
      else await this.readQuietly(button, round);
    }
  }

  private async readQuietly(button: string, round: number): Promise<void> {
    const args = this.query(button);
    this.countLoading(button, 1);
    const result = await this.ctx.page.run({
      quiet: true,
      call: (flow) => flow.call('get_button_mapping', args),
    });
    if (round !== this.round) return;
    this.countLoading(button, -1);
    if (result.ok) this.adopt(result.value, false);
  }

  private async readSelected(kind: 'load' | 'reload'): Promise<void> {
    const button = this.selected.peek();
    const round = this.round;
    const read = ++this.selectedRead;
    const args = this.query(button);
    const layer = args.hypershift ? ' with hypershift' : '';
    this.selectedFailed.value = false;
    this.countLoading(button, 1);
    const result = await this.ctx.page.run({
      progress:
        kind === 'load'
          ? `Loading ${button} mapping for profile ${args.profile}${layer}...`
          : 'Reloading button mapping...',
      call: (flow) => flow.call('get_button_mapping', args),
      // A reload replaces the copy (that is what it is for); a first read only fills it.
      onOk: (state) => {
        if (round === this.round)
          this.adopt(state, kind === 'reload' && read === this.selectedRead);
      },
      success: kind === 'load' ? 'Button mapping loaded.' : 'Button mapping reloaded.',
    });
    if (round !== this.round) return;
    this.countLoading(button, -1);
    const stillWanted = read === this.selectedRead && button === this.selected.peek();
    if (!result.ok && stillWanted && this.working.peek() === null) this.selectedFailed.value = true;
  }

  // A mapping read or written for the current layer: it goes into the list, and becomes the
  // working copy when it is the selected button's and there is none (or `replace` says so).
  private adopt(state: ButtonMappingState, replace: boolean): void {
    this.loaded.value = { ...this.loaded.peek(), [state.button]: state };
    if (state.button !== this.selected.peek()) return;
    if (replace || this.working.peek() === null) {
      this.selectedFailed.value = false;
      this.setWorking(state);
    }
  }

  private setWorking(state: ButtonMappingState | null): void {
    this.working.value = state;
    this.workingVersion.value += 1;
  }

  private isLoading(button: string): boolean {
    return (this.loading.peek()[button] ?? 0) > 0;
  }

  private countLoading(button: string, step: number): void {
    const counts = this.loading.peek();
    this.loading.value = { ...counts, [button]: (counts[button] ?? 0) + step };
  }
}
