import { useEffect, useRef, useState, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../api/classNames';

const REST_MS = 120;
const SWITCH_MS = 60;
// When a tooltip last closed because the pointer left its button: moving straight on to the
// next button shows that one's tooltip at once.
let lastLeft = -Infinity;

/** Tests only: forget the tooltip closed last. */
export function resetHintTooltipForTests(): void {
  lastLeft = -Infinity;
}

export interface HintButtonProps {
  label: string;
  hint?: string;
  /** The button's accessible name when it differs from the label. */
  ariaLabel?: string;
  onClick: () => void;
  className?: string;
  children: ReactNode;
  testId?: string;
  /** Which edge of the button the tooltip lines up with; the pill's end buttons keep theirs inside the window. */
  align?: 'start' | 'center' | 'end';
}

const ALIGN = { start: 'left-0', center: 'left-1/2 -translate-x-1/2', end: 'right-0' };

/** An icon button with a bold label and an optional faint hint line under it. */
export function HintButton({ label, hint, ariaLabel, onClick, className, children, testId, align = 'center' }: HintButtonProps) {
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const enter = () => {
    clearTimeout(timer.current);
    if (performance.now() - lastLeft < SWITCH_MS) setOpen(true);
    else timer.current = setTimeout(() => setOpen(true), REST_MS);
  };
  const leave = () => {
    clearTimeout(timer.current);
    if (open) lastLeft = performance.now();
    setOpen(false);
  };

  return (
    <div className="relative flex" onPointerEnter={enter} onPointerLeave={leave}>
      <button
        type="button"
        aria-label={ariaLabel ?? label}
        data-testid={testId}
        onClick={onClick}
        className={cn('flex h-8 min-w-8 items-center justify-center rounded-full px-1.5 text-text-dim hover:bg-bg-card hover:text-text', className)}
      >
        {children}
      </button>
      {open && (
        <div
          role="tooltip"
          className={cn('pointer-events-none absolute top-full z-20 mt-[6px] whitespace-nowrap', ALIGN[align], 'rounded-md bg-bg-card px-2 py-1 text-[11px] shadow-lg ring-soft')}
        >
          <div className="font-semibold text-text">{label}</div>
          {hint && <div className="text-text-faint">{hint}</div>}
        </div>
      )}
    </div>
  );
}
