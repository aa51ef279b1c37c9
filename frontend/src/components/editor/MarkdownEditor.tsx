import { forwardRef } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';

export interface MarkdownEditorProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  ariaLabel?: string;
  className?: string;
  autoFocus?: boolean;
}

/**
 * Markdown source editing. A plain text area for now, behind the props a richer editor will take
 * over (value and onChange), so its users need not change when it is swapped.
 */
export const MarkdownEditor = forwardRef<HTMLTextAreaElement, MarkdownEditorProps>(function MarkdownEditor(
  { value, onChange, placeholder, ariaLabel, className, autoFocus },
  ref,
) {
  return (
    <textarea
      ref={ref}
      value={value}
      autoFocus={autoFocus}
      spellCheck
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={(e) => {
        // Tab indents inside the prompt instead of leaving the field.
        if (e.key !== 'Tab' || e.shiftKey || e.altKey || e.ctrlKey || e.metaKey) return;
        e.preventDefault();
        const el = e.currentTarget;
        const { selectionStart: start, selectionEnd: end } = el;
        const next = `${value.slice(0, start)}  ${value.slice(end)}`;
        onChange(next);
        requestAnimationFrame(() => el.setSelectionRange(start + 2, start + 2));
      }}
      placeholder={placeholder}
      aria-label={ariaLabel}
      data-testid="markdown-editor"
      className={cn(
        'thin-scroll h-full w-full resize-none bg-transparent p-3 font-mono text-sm leading-relaxed text-text outline-none placeholder:text-text-faint',
        className,
      )}
    />
  );
});
