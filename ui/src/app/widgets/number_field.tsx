// SPDX-License-Identifier: GPL-3.0-or-later
// A number input that commits its text on Enter, on leaving the field and on a spinner or
// arrow-key step, never on each keystroke: typing "1600" is one edit, not four. Between
// commits the typed text is left alone; once a commit has been handled, the field shows the
// stored value again, so text that was not taken (or a failed write) snaps back, unless
// the handler refused it to have it corrected (see `onCommit`). A new build of the section
// shows the stored value again too, as a field made afresh would.
import { useLayoutEffect, useRef } from 'preact/hooks';

import { useBuild } from '../section_build';

export interface NumberFieldProps {
  // The stored value; the field shows it whenever it changes.
  value: number;
  // Receives the raw text; the section parses it by its own rule. A returned promise
  // holds the field's text until it settles; a returned `false` refuses the text, which
  // then stays in the field for the user to correct (mark it with `invalid`).
  onCommit: (text: string) => unknown;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  label?: string;
  // The text shown was refused; a commit of the stored value's text then clears it.
  invalid?: boolean;
  // The id of the element that explains the refusal.
  describedBy?: string | undefined;
}

export function NumberField({
  value,
  onCommit,
  min,
  max,
  step,
  disabled,
  label,
  invalid = false,
  describedBy,
}: NumberFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  const stored = useRef(value);
  const committing = useRef<string | null>(null);
  stored.current = value;

  const show = () => {
    if (input.current) input.current.value = String(stored.current);
  };
  const build = useBuild();
  useLayoutEffect(show, [value, build]);

  const commit = () => {
    const text = input.current?.value ?? '';
    if (text === committing.current) return;
    if (text === String(stored.current) && !invalid) return;
    committing.current = text;
    const done = () => {
      committing.current = null;
      show();
    };
    const handled = onCommit(text);
    if (handled instanceof Promise) handled.then(done, done);
    else if (handled === false) committing.current = null;
    else done();
  };

  return (
    <input
      ref={input}
      type="number"
      defaultValue={String(value)}
      min={min}
      max={max}
      step={step}
      disabled={disabled}
      aria-label={label}
      aria-invalid={invalid ? 'true' : undefined}
      aria-describedby={describedBy}
      onChange={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') commit();
      }}
    />
  );
}
