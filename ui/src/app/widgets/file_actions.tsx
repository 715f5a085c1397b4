// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a YAML text area to a file and filling it from one, through the desktop's file
// dialogs. Nothing here touches the device: opening a file only fills the text area.
import { webviewFileDialogs, type FileDialogs, type OpenedFile } from '../../bridge/files';
import { errorText } from '../../bridge/index';
import type { PageModel } from '../page_model';
import { longLived, type SectionContext } from '../section_build';

// The shell's file dialogs (tests hand their own to the section context).
export const FILE_DIALOGS = longLived<FileDialogs>('file-dialogs', () => webviewFileDialogs);

export class TextFileActions {
  private readonly dialogs: FileDialogs;
  private readonly page: PageModel;

  constructor(ctx: SectionContext) {
    this.dialogs = ctx.longLived(FILE_DIALOGS);
    this.page = ctx.page;
  }

  // Writes `text` to a file the user picks; a cancelled dialog writes nothing and says
  // nothing.
  async save(suggestedName: string, text: string): Promise<void> {
    try {
      const saved = await this.dialogs.saveText(suggestedName, text);
      if (saved) this.page.setStatus(`Saved ${saved.name}.`);
    } catch (reason) {
      this.page.setStatus(errorText(reason));
    }
  }

  // The text of a file the user picks, or null when cancelled or unreadable (the failure
  // is shown).
  async open(): Promise<string | null> {
    return (await this.openFile())?.text ?? null;
  }

  // The same with the file's name.
  async openFile(): Promise<OpenedFile | null> {
    try {
      const opened = await this.dialogs.openText();
      if (!opened) return null;
      this.page.setStatus(`Opened ${opened.name}.`);
      return opened;
    } catch (reason) {
      this.page.setStatus(errorText(reason));
      return null;
    }
  }
}

export function FileButtons({
  actions,
  suggestedName,
  text,
  onOpened,
  disabled = false,
}: {
  actions: TextFileActions;
  suggestedName: string;
  text: string;
  onOpened: (text: string) => void;
  disabled?: boolean;
}) {
  return (
    <div class="file-actions">
      <button
        type="button"
        class="secondary-action"
        disabled={disabled || text === ''}
        onClick={() => void actions.save(suggestedName, text)}
      >
        Save to file…
      </button>
      <button
        type="button"
        class="secondary-action"
        disabled={disabled}
        onClick={() =>
          void actions.open().then((opened) => {
            if (opened !== null) onOpened(opened);
          })
        }
      >
        Open file…
      </button>
    </div>
  );
}
