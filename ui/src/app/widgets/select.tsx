// SPDX-License-Identifier: GPL-3.0-or-later
// The custom select: a trigger button and a listbox menu, used where a native select
// would not follow the page's look. It works like a native one from the keyboard: arrows,
// Enter or Space open it; in the open list the arrows, Home and End move, Enter or Space
// choose, Escape closes it and Tab leaves it.
import { useEffect, useId, useRef } from 'preact/hooks';

import { useBuildState } from '../section_build';

export interface SelectOption {
  value: string;
  label: string;
}

export interface AppSelectProps {
  label: string;
  value: string;
  options: SelectOption[];
  onChange: (value: string) => void;
  disabled?: boolean;
}

// The option index a key moves to from `index` in a list of `count`, or null for a key
// the list does not handle.
export function listboxMove(key: string, index: number, count: number): number | null {
  switch (key) {
    case 'ArrowDown':
      return Math.min(index + 1, count - 1);
    case 'ArrowUp':
      return Math.max(index - 1, 0);
    case 'Home':
    case 'PageUp':
      return 0;
    case 'End':
    case 'PageDown':
      return count - 1;
    default:
      return null;
  }
}

export function AppSelect({ label, value, options, onChange, disabled = false }: AppSelectProps) {
  const [open, setOpen] = useBuildState(false);
  const id = useId();
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const selectedIndex = Math.max(
    0,
    options.findIndex((o) => o.value === value),
  );
  const current = options[selectedIndex];
  const isOpen = open && !disabled;

  // The open list takes the focus on its selected option.
  useEffect(() => {
    if (!isOpen) return;
    const buttons = menu.current?.querySelectorAll<HTMLButtonElement>('[role="option"]');
    buttons?.[selectedIndex]?.focus();
  }, [isOpen]);

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) trigger.current?.focus();
  };
  const choose = (next: string) => {
    close(true);
    if (next !== value) onChange(next);
  };

  const onTriggerKey = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setOpen(true);
    }
  };

  const onMenuKey = (event: KeyboardEvent) => {
    const buttons = Array.from(
      menu.current?.querySelectorAll<HTMLButtonElement>('[role="option"]') ?? [],
    );
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close(true);
      return;
    }
    if (event.key === 'Tab') {
      close(false);
      return;
    }
    const next = listboxMove(event.key, index < 0 ? selectedIndex : index, buttons.length);
    if (next === null) return;
    event.preventDefault();
    buttons[next]?.focus();
  };

  return (
    <div class="field app-select-field">
      <span id={`${id}-label`}>{label}</span>
      <div class={isOpen ? 'app-select open' : 'app-select'}>
        <button
          ref={trigger}
          type="button"
          id={`${id}-trigger`}
          class="app-select-trigger"
          aria-haspopup="listbox"
          aria-expanded={isOpen ? 'true' : 'false'}
          aria-labelledby={`${id}-label ${id}-trigger`}
          disabled={disabled}
          onClick={(event) => {
            event.preventDefault();
            setOpen(!open);
          }}
          onKeyDown={onTriggerKey}
        >
          <span>{current ? current.label : ''}</span>
          <span class="app-select-arrow" aria-hidden="true" />
        </button>
        {isOpen && (
          <>
            <div class="app-select-click-away" aria-hidden="true" onClick={() => close(false)} />
            <div
              ref={menu}
              class="app-select-menu"
              role="listbox"
              aria-labelledby={`${id}-label`}
              onKeyDown={onMenuKey}
            >
              {options.map((option) => (
                <button
                  type="button"
                  key={option.value}
                  role="option"
                  tabIndex={-1}
                  aria-selected={option.value === value ? 'true' : 'false'}
                  class={option.value === value ? 'active' : undefined}
                  onClick={(event) => {
                    event.preventDefault();
                    choose(option.value);
                  }}
                >
                  {option.label}
                </button>
              ))}
            </div>
          </>
        )}
      </div>
    </div>
  );
}
