import { forwardRef, type TextareaHTMLAttributes } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

export interface TextAreaProps extends TextareaHTMLAttributes<HTMLTextAreaElement> {
  invalid?: boolean;
  fullWidth?: boolean;
}

export const TextArea = forwardRef<HTMLTextAreaElement, TextAreaProps>(function TextArea(
  { invalid = false, fullWidth = true, rows = 4, className, ...rest },
  ref,
) {
  return (
    <textarea
      dir="auto"
      ref={ref}
      rows={rows}
      aria-invalid={invalid || undefined}
      className={cn(
        'resize-y rounded-lg bg-bg-card px-3 py-2 text-[14px] leading-relaxed text-text outline-none placeholder:text-text-faint',
        'focus:ring-2 focus:ring-accent/50 disabled:pointer-events-none disabled:opacity-50',
        invalid && 'ring-2 ring-prio-p1 focus:ring-prio-p1',
        fullWidth && 'w-full',
        className,
      )}
      {...rest}
    />
  );
});
