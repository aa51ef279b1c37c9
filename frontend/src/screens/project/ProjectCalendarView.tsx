import { format, startOfMonth } from 'date-fns';
import { ASK_AI_CLEAR_PADDED } from '../../components/copilot/askAiClearance';
import { CalendarDays, ChevronLeft, ChevronRight } from 'lucide-react';
import { useMemo, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { Button } from '../../components/ui/Button';
import { projectColor, textOnColor, type TimelineViewProps } from './ProjectGanttView';
import { calendarCells, shiftMonth } from './timelineModel';
import { monthYear, weekdayNames } from '../../lib/localDates';

const SHOWN_PER_DAY = 3;

/** A month grid with the tasks scheduled on each day and a count of its deadlines. */
export function ProjectCalendarView({ tasks, project, onPick }: TimelineViewProps) {
  const [month, setMonth] = useState(() => startOfMonth(new Date()));
  const [expanded, setExpanded] = useState<string | null>(null);
  const cells = useMemo(() => calendarCells(month, tasks), [month, tasks]);
  const color = projectColor(project);

  return (
    <div className={cn('flex flex-col gap-3', ASK_AI_CLEAR_PADDED)} data-testid="calendar" data-month={format(month, 'yyyy-MM')}>
      <div className="flex items-center gap-2">
        <CalendarDays className="h-4 w-4 text-text-faint" aria-hidden="true" />
        <h3 className="text-base font-semibold" data-testid="calendar-month">
          {monthYear(month)}
        </h3>
        <div className="ml-auto flex items-center gap-1">
          <Button size="sm" variant="ghost" iconOnly aria-label="Previous month" title="Previous month" onClick={() => setMonth((m) => shiftMonth(m, -1))}>
            <ChevronLeft className="h-4 w-4" />
          </Button>
          <Button size="sm" variant="secondary" onClick={() => setMonth(startOfMonth(new Date()))}>
            Today
          </Button>
          <Button size="sm" variant="ghost" iconOnly aria-label="Next month" title="Next month" onClick={() => setMonth((m) => shiftMonth(m, 1))}>
            <ChevronRight className="h-4 w-4" />
          </Button>
        </div>
      </div>

      <div className="grid grid-cols-7 overflow-hidden rounded-xl border border-line">
        {weekdayNames().map((d, i) => (
          <div key={i} className="border-b border-line bg-bg-soft px-2 py-1.5 text-xs font-medium text-text-faint">
            {d}
          </div>
        ))}
        {cells.map((c) => {
          const open = expanded === c.day;
          const shown = open ? c.scheduled : c.scheduled.slice(0, SHOWN_PER_DAY);
          const hidden = c.scheduled.length - shown.length;
          return (
            <div
              key={c.day}
              className={cn('flex min-h-[110px] min-w-0 flex-col gap-1 border-b border-r border-line p-1.5', c.inMonth ? 'bg-bg' : 'bg-bg-soft/60')}
              data-testid="calendar-cell"
              data-day={c.day}
            >
              <div className="flex items-center justify-between">
                <span
                  className={cn(
                    'flex h-6 w-6 items-center justify-center rounded-full text-xs tabular-nums',
                    c.today ? 'bg-accent font-semibold text-on-accent' : c.inMonth ? 'text-text' : 'text-text-faint',
                  )}
                >
                  {c.date.getDate()}
                </span>
                {c.deadlines > 0 && (
                  <span
                    className="rounded px-1 text-[10px] font-semibold text-prio-p1"
                    title={`${c.deadlines} deadline${c.deadlines === 1 ? '' : 's'} today`}
                    data-testid="calendar-deadlines"
                  >
                    !{c.deadlines}
                  </span>
                )}
              </div>
              {shown.map((t) => {
                const done = t.status === 'done';
                return (
                  <button
                    key={t.id}
                    type="button"
                    onClick={() => onPick(t)}
                    className={cn('truncate rounded px-1.5 py-0.5 text-[11px]', done ? 'border border-line text-text-faint line-through' : undefined)}
                    style={done ? undefined : { backgroundColor: color, color: textOnColor(color) }}
                    data-testid="calendar-chip"
                    dir="auto"
                  >
                    {t.title}
                  </button>
                );
              })}
              {hidden > 0 && (
                <button type="button" onClick={() => setExpanded(c.day)} className="self-start text-[11px] text-accent hover:underline">
                  +{hidden} more
                </button>
              )}
              {open && (
                <button type="button" onClick={() => setExpanded(null)} className="self-start text-[11px] text-text-faint hover:underline">
                  collapse
                </button>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}
