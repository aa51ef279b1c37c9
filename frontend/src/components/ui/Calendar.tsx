import { DayPicker } from 'react-day-picker';
import { monthYear, shortWeekday } from '../../lib/localDates';

// The one-month calendar of both pickers: weeks start on Monday, neighbouring months hidden.

const CLASSES = {
  root: 'relative p-3 text-sm text-text',
  months: 'flex flex-col',
  month: 'flex flex-col gap-2',
  month_caption: 'flex h-8 items-center justify-center',
  caption_label: 'text-sm font-semibold',
  nav: 'absolute inset-x-3 top-3 flex h-8 items-center justify-between',
  button_previous: 'flex h-7 w-7 items-center justify-center rounded-md text-text-dim hover:bg-bg-card hover:text-text',
  button_next: 'flex h-7 w-7 items-center justify-center rounded-md text-text-dim hover:bg-bg-card hover:text-text',
  chevron: 'h-4 w-4 fill-current',
  month_grid: 'border-collapse',
  weekdays: 'flex',
  weekday: 'w-9 text-center text-[10px] font-medium uppercase tracking-wide text-text-faint',
  week: 'flex',
  day: 'h-9 w-9 p-0 text-center',
  day_button:
    'h-9 w-9 rounded-md text-sm transition-colors hover:bg-bg-card focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50',
  today: 'font-semibold text-accent',
  selected: '[&>button]:bg-accent [&>button]:text-on-accent [&>button]:hover:bg-accent',
  outside: 'invisible',
  disabled: 'opacity-40',
  hidden: 'invisible',
};

export interface CalendarProps {
  selected: Date | undefined;
  onSelect: (day: Date | undefined) => void;
}

export function Calendar({ selected, onSelect }: CalendarProps) {
  return (
    <DayPicker
      mode="single"
      selected={selected}
      onSelect={onSelect}
      defaultMonth={selected}
      weekStartsOn={1}
      showOutsideDays={false}
      classNames={CLASSES}
      formatters={{ formatWeekdayName: (d) => shortWeekday(d), formatCaption: (d) => monthYear(d) }}
    />
  );
}
