import { forwardRef, type InputHTMLAttributes, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

export interface TextInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'size'> {
  size?: 'sm' | 'md';
  leading?: ReactNode;
  trailing?: ReactNode;
  invalid?: boolean;
  fullWidth?: boolean;
}

const FIELD =
  'rounded-lg bg-bg-card text-text placeholder:text-text-faint outline-none ring-1 ring-transparent transition-shadow focus-within:ring-2 focus-within:ring-accent/50 disabled:cursor-not-allowed disabled:opacity-50';

export const TextInput = forwardRef<HTMLInputElement, TextInputProps>(function TextInput(
  { size = 'md', leading, trailing, invalid = false, fullWidth = true, className, disabled, ...rest },
  ref,
) {
  const box = cn(
    FIELD,
    size === 'sm' ? 'h-7 text-xs' : 'h-9 text-sm',
    invalid && 'ring-2 ring-prio-p1 focus-within:ring-prio-p1',
    fullWidth ? 'w-full' : 'w-auto',
  );
  if (!leading && !trailing) {
    return (
      <input ref={ref} dir="auto" disabled={disabled} aria-invalid={invalid || undefined} className={cn(box, 'px-3', className)} {...rest} />
    );
  }
  return (
    <div className={cn(box, 'flex items-center gap-2 px-3', disabled && 'cursor-not-allowed opacity-50', className)}>
      {leading && <span className="flex shrink-0 items-center text-text-faint">{leading}</span>}
      <input
        dir="auto"
        ref={ref}
        disabled={disabled}
        aria-invalid={invalid || undefined}
        className="h-full min-w-0 flex-1 bg-transparent outline-none placeholder:text-text-faint disabled:cursor-not-allowed"
        {...rest}
      />
      {trailing && <span className="flex shrink-0 items-center text-text-faint">{trailing}</span>}
    </div>
  );
});
