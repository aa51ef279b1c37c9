import { format } from 'date-fns';
import { useEffect, useId, useState } from 'react';
import { parseInstant } from '../../lib/dates';
import { Calendar } from './Calendar';
import { PickerShell } from './DatePicker';
import { shortDayYear } from '../../lib/localDates';

const DEFAULT_TIME = '12:00';

/**
 * The instant of `day` at the "HH:mm" time as ISO text in UTC, or null when there is no day.
 * A missing or non-numeric part counts as 0; a time outside the clock (25:00, 10:75) is
 * refused with undefined instead of rolling into another day.
 */
export function composeInstant(day: Date | null, time: string): string | null | undefined {
  if (!day) return null;
  const [hText = '', mText = ''] = time.split(':');
  const part = (t: string) => (/^\d+$/.test(t.trim()) ? Number(t.trim()) : 0);
  const hours = part(hText);
  const minutes = part(mText);
  if (hours > 23 || minutes > 59) return undefined;
  const at = new Date(day);
  at.setHours(hours, minutes, 0, 0);
  return at.toISOString();
}

function fromValue(value: string | null | undefined): { day: Date | null; time: string } {
  const instant = parseInstant(value);
  if (!instant) return { day: null, time: DEFAULT_TIME };
  return { day: new Date(instant.getFullYear(), instant.getMonth(), instant.getDate()), time: format(instant, 'HH:mm') };
}

export interface DateTimePickerProps {
  /** ISO 8601 instant or null. */
  value: string | null | undefined;
  onChange: (value: string | null) => void;
  placeholder?: string;
  className?: string;
}

export function DateTimePicker({ value, onChange, placeholder = 'Pick date & time', className }: DateTimePickerProps) {
  const timeId = useId();
  const [open, setOpen] = useState(false);
  const [state, setState] = useState(() => fromValue(value));
  useEffect(() => setState(fromValue(value)), [value]);

  const emit = (day: Date | null, time: string) => {
    setState({ day, time });
    const instant = composeInstant(day, time);
    if (instant !== undefined) onChange(instant);
  };

  return (
    <PickerShell
      open={open}
      onOpenChange={setOpen}
      label={state.day ? `${shortDayYear(state.day)} · ${state.time}` : null}
      placeholder={placeholder}
      panelLabel="Pick date & time"
      className={className}
      clear={state.day ? { label: 'Clear', onClear: () => emit(null, DEFAULT_TIME) } : undefined}
    >
      <Calendar selected={state.day ?? undefined} onSelect={(d) => emit(d ?? null, state.time)} />
      <div className="flex items-center gap-3 border-t border-line px-3 py-2">
        <label htmlFor={timeId} className="text-xs text-text-faint">
          Time
        </label>
        <input
          id={timeId}
          type="time"
          value={state.time}
          onChange={(e) => emit(state.day, e.target.value)}
          className="h-8 rounded-md bg-bg-card px-2 text-sm text-text outline-none focus:ring-2 focus:ring-accent/50"
        />
      </div>
    </PickerShell>
  );
}
