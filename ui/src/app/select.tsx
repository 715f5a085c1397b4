// The custom select: a trigger button and a listbox menu, used where a native select
// would not follow the page's look.
import { useState } from 'preact/hooks';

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

export function AppSelect({ label, value, options, onChange, disabled = false }: AppSelectProps) {
  const [open, setOpen] = useState(false);
  const current = options.find((o) => o.value === value) ?? options[0];
  const isOpen = open && !disabled;
  const choose = (next: string) => {
    setOpen(false);
    onChange(next);
  };
  return (
    <label class="field app-select-field">
      <span>{label}</span>
      <div class={isOpen ? 'app-select open' : 'app-select'}>
        <button
          type="button"
          class="app-select-trigger"
          aria-haspopup="listbox"
          aria-expanded={isOpen ? 'true' : 'false'}
          disabled={disabled}
          onClick={(event) => {
            event.preventDefault();
            setOpen(!open);
          }}
        >
          <span>{current ? current.label : ''}</span>
          <span class="app-select-arrow" aria-hidden="true">
            v
          </span>
        </button>
        {isOpen && (
          <>
            <button
              type="button"
              class="app-select-click-away"
              aria-label="Close dropdown"
              onClick={(event) => {
                event.preventDefault();
                setOpen(false);
              }}
            />
            <div class="app-select-menu" role="listbox">
              {options.map((option) => (
                <button
                  type="button"
                  key={option.value}
                  role="option"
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
    </label>
  );
}
