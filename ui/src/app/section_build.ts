// SPDX-License-Identifier: GPL-3.0-or-later
// What one build of a section owns and hands down: the scope that ends with it, the
// shell's long-lived objects, the context its model receives, and the hooks by which a
// component starts afresh with each build. The widgets and the 3D view use these as the
// sections do, so they live below all three; how a section is defined is in
// sections/section.ts.
import { effect, type Signal } from '@preact/signals';
import { createContext } from 'preact';
import { useContext, useState } from 'preact/hooks';

import type { DeviceState } from '../bridge/records';
import type { Cancel, PageModel, Schedule } from './page_model';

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
