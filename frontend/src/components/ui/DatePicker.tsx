import * as Popover from '@radix-ui/react-popover';
import { format } from 'date-fns';
import { CalendarDays, X } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { DAY_FORMAT, parseDay } from '../../lib/dates';
import { Calendar } from './Calendar';
import { PopoverPanel } from './PopoverPanel';
import { shortDayYear } from '../../lib/localDates';

export const TRIGGER_CLASS =
  'flex min-h-10 w-full items-center gap-2 rounded-lg bg-bg-card px-3 text-left text-sm text-text outline-none focus-visible:ring-2 focus-visible:ring-accent/50';

export function PickerShell({
  open,
  onOpenChange,
  label,
  placeholder,
  panelLabel,
  className,
  clear,
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  label: string | null;
  placeholder: string;
  /** The calendar's name as heard. */
  panelLabel: string;
  className?: string;
  clear?: { label: string; onClear: () => void };
  children: ReactNode;
}) {
  return (
    <Popover.Root open={open} onOpenChange={onOpenChange}>
      <div className="relative w-full">
        <Popover.Trigger className={cn(TRIGGER_CLASS, clear && 'pr-9', className)}>
          <CalendarDays className="h-4 w-4 shrink-0 text-text-faint" aria-hidden="true" />
          <span className={cn('truncate', label === null && 'text-text-faint')}>{label ?? placeholder}</span>
        </Popover.Trigger>
        {clear && (
          <button
            type="button"
            aria-label={clear.label}
            onClick={clear.onClear}
            className="absolute right-2 top-1/2 flex h-6 w-6 -translate-y-1/2 items-center justify-center rounded-md text-text-faint hover:bg-bg-soft hover:text-text"
          >
            <X className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
        )}
      </div>
      <PopoverPanel align="start" inset="flush" label={panelLabel}>
        {children}
      </PopoverPanel>
    </Popover.Root>
  );
}

export interface DatePickerProps {
  /** "yyyy-MM-dd", or null/empty for none. */
  value: string | null | undefined;
  onChange: (value: string | null) => void;
  placeholder?: string;
  clearable?: boolean;
  className?: string;
}

/** A calendar day as "yyyy-MM-dd"; a value that is not a real day shows as none. */
export function DatePicker({ value, onChange, placeholder = 'Pick a date', clearable = true, className }: DatePickerProps) {
  const [open, setOpen] = useState(false);
  const day = parseDay(value) ?? undefined;
  return (
    <PickerShell
      open={open}
      onOpenChange={setOpen}
      label={day ? shortDayYear(day) : null}
      placeholder={placeholder}
      panelLabel="Pick a date"
      className={className}
      clear={clearable && day ? { label: 'Clear date', onClear: () => onChange(null) } : undefined}
    >
      <Calendar selected={day} onSelect={(d) => onChange(d ? format(d, DAY_FORMAT) : null)} />
    </PickerShell>
  );
}
