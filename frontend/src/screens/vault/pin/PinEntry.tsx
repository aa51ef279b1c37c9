import { useRef, useState, type RefObject } from 'react';
import { mergeClassNames as cn } from '../../../api/classNames';
import { cleanPin } from '../vaultModel';

interface PinEntryProps {
  length: number;
  value: string;
  onChange: (value: string) => void;
  onSubmit?: () => void;
  autoFocus?: boolean;
  label: string;
  /** Called once a typed digit fills the last box: the next field may take the focus. */
  onFull?: () => void;
  /** The field itself, for another to hand the focus to it. */
  inputRef?: RefObject<HTMLInputElement | null>;
}

export function PinEntry({ length, value, onChange, onSubmit, autoFocus, label, onFull, inputRef }: PinEntryProps) {
  const own = useRef<HTMLInputElement>(null);
  const input = inputRef ?? own;
  // Only the field with the focus shows where the next digit goes.
  const [focused, setFocused] = useState(false);
  return (
    <div className="relative" data-pin={label} onClick={() => input.current?.focus()}>
      <input
        dir="auto"
        ref={input}
        aria-label={label}
        className="absolute inset-0 h-full w-full opacity-0"
        inputMode="tel"
        autoComplete="one-time-code"
        maxLength={length}
        autoFocus={autoFocus}
        value={value}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
        onChange={(e) => {
          const next = cleanPin(e.target.value, length);
          onChange(next);
          if (next.length === length && value.length < length) onFull?.();
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && value.length === length) onSubmit?.();
        }}
      />
      <div className="flex gap-2" aria-hidden="true">
        {Array.from({ length }, (_, i) => (
          <span
            key={i}
            className={cn(
              'flex h-12 w-10 items-center justify-center rounded-lg border bg-bg-card',
              focused && i === value.length ? 'border-accent' : 'border-line',
            )}
          >
            {i < value.length && <span className="h-2.5 w-2.5 rounded-full bg-text" />}
          </span>
        ))}
      </div>
    </div>
  );
}
