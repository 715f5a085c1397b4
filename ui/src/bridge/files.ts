// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's file dialogs as the shell offers them to the page, next to the command
// bridge: save a text to a file the user picks, or read a text file the user picks.
// Cancelling a dialog resolves with null; a failure rejects with a text naming the file and
// the system's reason.

export interface SavedFile {
  name: string;
}

export interface OpenedFile {
  name: string;
  text: string;
}

export interface FileDialogs {
  // Asks where to save `text`, offering `suggestedName`, and writes it there.
  saveText(suggestedName: string, text: string): Promise<SavedFile | null>;
  // Asks for a text file and reads it.
  openText(): Promise<OpenedFile | null>;
}

interface InjectedFiles {
  save(suggestedName: string, text: string): Promise<unknown>;
  open(): Promise<unknown>;
}

declare global {
  interface Window {
    __TAVRIK_FILES__?: InjectedFiles;
  }
}

export const FILES_MISSING = 'The desktop file dialogs are not available in this page.';

function injected(): InjectedFiles | null {
  const files = typeof window === 'undefined' ? undefined : window.__TAVRIK_FILES__;
  return files && typeof files.save === 'function' && typeof files.open === 'function'
    ? files
    : null;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

export const webviewFileDialogs: FileDialogs = {
  async saveText(suggestedName, text) {
    const files = injected();
    if (!files) throw FILES_MISSING;
    const answer = await files.save(suggestedName, text);
    return isRecord(answer) && typeof answer['name'] === 'string' ? { name: answer['name'] } : null;
  },
  async openText() {
    const files = injected();
    if (!files) throw FILES_MISSING;
    const answer = await files.open();
    if (!isRecord(answer)) return null;
    const { name, text } = answer;
    return typeof name === 'string' && typeof text === 'string' ? { name, text } : null;
  },
};
