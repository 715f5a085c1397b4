// SPDX-License-Identifier: GPL-3.0-or-later
// A section context built by hand, for testing one section's model against a mock bridge,
// and a stand-in for the desktop's file dialogs.
import { signal } from '@preact/signals';

import type { PageModel } from '../src/app/page_model';
import { Scope, type LongLivedKey, type SectionContext } from '../src/app/section_build';
import { FILE_DIALOGS } from '../src/app/widgets/file_actions';
import type { FileDialogs, OpenedFile, SavedFile } from '../src/bridge/files';
import type { DeviceState, ProfileConfigBundle } from '../src/bridge/records';
import { deviceState, ManualClock } from './fixtures';

// Answers each dialog with the next queued answer: a file, null (cancelled) or an error
// text (rejected); records what was asked.
export class MockFileDialogs implements FileDialogs {
  readonly asked: { kind: 'save' | 'open'; name?: string; text?: string }[] = [];
  readonly answers: (SavedFile | OpenedFile | null | string)[] = [];

  private next(): SavedFile | OpenedFile | null {
    const answer = this.answers.shift();
    if (answer === undefined) throw new Error('no dialog answer queued');
    if (typeof answer === 'string') throw answer;
    return answer;
  }

  async saveText(name: string, text: string): Promise<SavedFile | null> {
    this.asked.push({ kind: 'save', name, text });
    return this.next() as SavedFile | null;
  }

  async openText(): Promise<OpenedFile | null> {
    this.asked.push({ kind: 'open' });
    return this.next() as OpenedFile | null;
  }
}

export interface ContextOptions {
  device?: DeviceState;
  profile?: string;
  files?: FileDialogs;
  clock?: ManualClock;
}

export function sectionContext(page: PageModel, options: ContextOptions = {}): SectionContext {
  const files = options.files ?? new MockFileDialogs();
  const clock = options.clock ?? new ManualClock();
  return {
    page,
    device: options.device ?? deviceState(options.profile ?? 'direct'),
    selectedProfile: signal(options.profile ?? 'direct'),
    scope: new Scope(clock.schedule),
    longLived: <T>(key: LongLivedKey<T>): T =>
      (key === (FILE_DIALOGS as LongLivedKey<unknown>) ? files : key.create()) as T,
  };
}

// Lets pending promise callbacks run.
export const settle = () => new Promise((resolve) => setImmediate(resolve));

// Every status text the page sets from now on, repeats included.
export function recordStatuses(page: PageModel): string[] {
  const statuses: string[] = [];
  const setStatus = page.setStatus.bind(page);
  page.setStatus = (text: string, progress?: boolean) => {
    statuses.push(text);
    setStatus(text, progress);
  };
  return statuses;
}

// A profile configuration bundle as the backend exports it.
export function bundle(profile = 'red'): ProfileConfigBundle {
  return {
    basic: deviceState(profile).basic,
    buttonMappings: [
      {
        profile,
        button: 'aim',
        hypershift: false,
        category: 'mouse',
        payload: { function: 'left_click', double_click: false },
      },
      {
        profile,
        button: 'left',
        hypershift: true,
        category: 'custom',
        payload: { fn_class: 0, fn_value: [], read_error: 'No reply: a, b' },
      },
    ],
    led: {
      profile,
      regions: [
        {
          region: 'logo',
          effect: 'static',
          mode: 0,
          speed: 0,
          colors: [[255, 0, 16]],
          brightness: 255,
        },
      ],
    },
    profileInfoHex: '001200', // all digits: must stay text
  };
}
