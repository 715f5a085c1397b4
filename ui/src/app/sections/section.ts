// SPDX-License-Identifier: GPL-3.0-or-later
// How a section is built. Each section's folder holds its model (model.ts), its pure rules
// (rules.ts, or files named for what they hold) and its view (view.tsx), which exports one
// `defineSection(createModel, View)`:
//
// - the model (a class or factory) holds the section's signals and flows; it is created
//   afresh by every build of the section, that is whenever the section is opened or the
//   device state is replaced while it is shown;
// - its optional `open()` runs the opening loads, once, right after the build;
// - timers, signal effects and anything else that must stop when the section is left or
//   rebuilt are registered on `ctx.scope`, which the shell disposes with the build;
// - the view is a thin component taking the model as its only prop. A rebuild renders the
//   same components with the new model, so the page patches what changed and the focus and
//   scroll stay where they were; state a component keeps of its own that must start afresh
//   with the build, as the model does (a refused entry's error, say), is `useBuildState`,
//   and an effect that must run again for each build lists `useBuild()` among its inputs.
//
// Things that must outlive rebuilds (a WebGL context, say) are `longLived` objects: made
// once by the shell on first use and handed to every later build through `ctx.longLived`.
//
//   class InfoModel {
//     readonly info = signal<InfoState | null>(null);
//     constructor(private readonly ctx: SectionContext) {
//       ctx.scope.every(BATTERY_POLL_MS, () => void this.pollBattery());
//     }
//     open() {
//       return this.loadInfo();
//     }
//     async loadInfo(): Promise<void> {
//       // A quiet call: no busy flag and no status texts; the outcome is in the result.
//       const result = await this.ctx.page.run({
//         quiet: true,
//         call: (flow) => flow.call('get_info_state'),
//       });
//       if (result.ok) this.info.value = result.value;
//     }
//     ...
//   }
//   export const infoSection = defineSection((ctx) => new InfoModel(ctx), InfoView);
import { h, type ComponentChild, type ComponentType } from 'preact';

import type { SectionContext } from '../section_build';

// What a section's model and view use of a build, from the level below, where the widgets
// and the 3D view take them too.
export {
  longLived,
  Scope,
  useBuild,
  useBuildState,
  type LongLivedKey,
  type SectionContext,
} from '../section_build';

// What the shell looks for on a section's model.
export interface SectionModel {
  // The opening loads, run once right after the build.
  open?(): unknown;
}

// One build of a section: its model, its opening loads and the view to render for it.
export interface SectionBuild {
  readonly model: unknown;
  open(): unknown;
  render(): ComponentChild;
}

export interface Section {
  build(ctx: SectionContext): SectionBuild;
}

// A section as the shell offers it: its key, its label in the sidebar, and how it is built.
export interface SectionEntry {
  key: string;
  label: string;
  section: Section;
}

export function defineSection<M extends object>(
  createModel: (ctx: SectionContext) => M,
  View: ComponentType<{ model: M }>,
): Section {
  return {
    build(ctx) {
      const model = createModel(ctx);
      return {
        model,
        open: () => (model as SectionModel).open?.(),
        render: () => h(View, { model }),
      };
    },
  };
}
