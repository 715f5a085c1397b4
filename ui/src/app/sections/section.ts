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
import { effect, type Signal } from '@preact/signals';
import { createContext, h, type ComponentChild, type ComponentType } from 'preact';
import { useContext, useState } from 'preact/hooks';

import type { DeviceState } from '../../bridge/records';
import type { Cancel, PageModel, Schedule } from '../page_model';

// Everything one build of a section owns that must stop with it.
export class Scope {
  private cleanups: (() => void)[] | null = [];

  constructor(private readonly schedule: Schedule) {}

  get disposed(): boolean {
    return this.cleanups === null;
  }

  // Runs `cleanup` when the scope is disposed (at once if it already is).
  onDispose(cleanup: () => void): void {
    if (this.cleanups) this.cleanups.push(cleanup);
    else cleanup();
  }

  // Runs `run` every `ms` milliseconds, the first time `ms` after now, until disposal.
  every(ms: number, run: () => void): void {
    let cancel: Cancel | null = null;
    const next = () => {
      cancel = this.schedule(() => {
        if (this.disposed) return;
        run();
        next();
      }, ms);
    };
    next();
    this.onDispose(() => cancel?.());
  }

  // Runs `run` once, `ms` milliseconds from now, unless cancelled or disposed first.
  after(ms: number, run: () => void): Cancel {
    const cancel = this.schedule(() => {
      if (!this.disposed) run();
    }, ms);
    this.onDispose(cancel);
    return cancel;
  }

  // A signal effect (re-run whenever the signals it reads change) that ends with the scope.
  effect(fn: () => void | (() => void)): void {
    this.onDispose(effect(fn));
  }

  // Runs the cleanups, newest first; later calls do nothing.
  dispose(): void {
    const cleanups = this.cleanups;
    this.cleanups = null;
    if (!cleanups) return;
    for (const cleanup of cleanups.reverse()) cleanup();
  }
}

// A typed slot for one object owned by the shell across section rebuilds.
export interface LongLivedKey<T> {
  readonly name: string;
  readonly create: () => T;
}

export function longLived<T>(name: string, create: () => T): LongLivedKey<T> {
  return { name, create };
}

// What a section's model receives when the section is built.
export interface SectionContext {
  readonly page: PageModel;
  // The device state this build shows (a replacement rebuilds the section).
  readonly device: DeviceState;
  // The profile chosen in the profile row: the `profile` of profile-scoped commands.
  readonly selectedProfile: Signal<string>;
  readonly scope: Scope;
  // The shell's one object for `key`, made on first use.
  longLived<T>(key: LongLivedKey<T>): T;
}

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

// The build a section's view shows (the shell provides it): any object, new for each build.
export const ShownBuild = createContext<object | null>(null);

export function useBuild(): object | null {
  return useContext(ShownBuild);
}

// A component's own state that starts again from `initial` with every build of the section
// it is in, as if the component had been made afresh.
export function useBuildState<T>(initial: T): [T, (value: T) => void] {
  const build = useBuild();
  const [held, setHeld] = useState(() => ({ build, value: initial }));
  const value = held.build === build ? held.value : initial;
  return [value, (next: T) => setHeld({ build, value: next })];
}
