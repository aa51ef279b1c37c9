import { useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { ASK_AI_CLEAR_PADDED } from '../../components/copilot/askAiClearance';
import type { Project, Task } from '../../api/types';
import { useVirtualRows } from '../../components/ui/virtualRows';
import { readableOn } from '../../styles/contrast';
import { isHexColor } from '../../styles/theme';
import {
  BAR_HEIGHT,
  BAR_INSET,
  barGeometry,
  barTooltip,
  DAY_WIDTH,
  LABEL_WIDTH,
  ROW_HEIGHT,
  splitTimeline,
  timelineDays,
  timelineRange,
} from './timelineModel';
import { shortWeekday } from '../../lib/localDates';

export interface TimelineViewProps {
  tasks: readonly Task[];
  project: Project;
  onPick: (task: Task) => void;
}

/** Chips shown before "more": a project of a thousand undated tasks stays light to draw. */
const CHIP_LIMIT = 60;

export const projectColor = (project: Project) => project.color || 'var(--accent)';

/** Text on a fill of the project's colour: readable on it, whatever colour the user chose. */
export const textOnColor = (color: string) => (isHexColor(color) ? readableOn(color) : 'var(--on-accent)');

/** Bars narrower than this show their title beside them, not inside. */
const TITLE_INSIDE_MIN = 96;

/** Day columns drawn beyond each side of the view. */
const DAY_OVERSCAN = 7;

// A date's own toLocaleDateString makes a new formatter per call, a native object the script
// heap's collector does not count; the header has a day for each of hundreds of days.
/** The weekday's initial in the user's language; one formatter for all the columns. */
function weekdayInitial(date: Date): string {
  return shortWeekday(date).charAt(0);
}

interface DayWindow {
  first: number;
  /** One past the last day drawn. */
  end: number;
}

function dayWindowOf(scrollLeft: number, width: number, count: number): DayWindow {
  const first = Math.max(0, Math.floor(scrollLeft / DAY_WIDTH) - DAY_OVERSCAN);
  const end = Math.min(count, Math.ceil((scrollLeft + width) / DAY_WIDTH) + DAY_OVERSCAN);
  return { first: Math.min(first, end), end };
}

/**
 * The day columns near the chart's view: a timeline over years has more days than anyone sees
 * at once, and the header and shading draw only these. Follows the box's sideways scroll and size.
 */
function useDayWindow(scrollRef: RefObject<HTMLElement | null>, count: number): DayWindow {
  const [shown, setShown] = useState<DayWindow>(() => dayWindowOf(0, window.innerWidth, count));
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const update = () => {
      // A box without layout yet counts as one window wide.
      const next = dayWindowOf(el.scrollLeft, el.clientWidth > 0 ? el.clientWidth : window.innerWidth, count);
      setShown((prev) => (prev.first === next.first && prev.end === next.end ? prev : next));
    };
    update();
    el.addEventListener('scroll', update, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    resize?.observe(el);
    return () => {
      el.removeEventListener('scroll', update);
      resize?.disconnect();
    };
  }, [scrollRef, count]);
  return shown;
}

/** A day-by-day timeline: one bar per dated task from its scheduled day to its deadline. */
export function ProjectGanttView({ tasks, project, onPick }: TimelineViewProps) {
  const { items, unscheduled } = useMemo(() => splitTimeline(tasks), [tasks]);
  const [allChips, setAllChips] = useState(false);
  const range = useMemo(() => timelineRange(items), [items]);
  const days = useMemo(() => timelineDays(range), [range]);
  const chartWidth = DAY_WIDTH * range.days;
  const todayColumn = days.find((d) => d.today);
  const color = projectColor(project);
  const barText = textOnColor(color);

  // Rows mount only near the view; the chart scrolls both ways inside its own box.
  const listRef = useRef<HTMLDivElement | null>(null);
  const getKey = useCallback((i: number) => items[i]?.task.id ?? String(i), [items]);
  const rows = useVirtualRows({ count: items.length, estimateSize: ROW_HEIGHT, gap: 0, getKey, listRef, overscan: 10 });
  const height = ROW_HEIGHT * Math.max(items.length, 1);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const dayWindow = useDayWindow(scrollRef, days.length);
  const shownDays = days.slice(dayWindow.first, dayWindow.end);

  return (
    // The chart takes the tab's height and the undated tasks a few lines below it, scrolled on
    // their own: a long list of them squeezed the chart to a few rows.
    <div
      className={cn('flex min-h-0 flex-1 flex-col gap-4', ASK_AI_CLEAR_PADDED)}
      data-testid="gantt"
      data-start={range.start.toDateString()}
      data-days={range.days}
    >
      <div ref={scrollRef} className="relative min-h-[240px] flex-initial overflow-auto rounded-xl border border-line bg-bg-soft" data-testid="gantt-chart">
        <div style={{ width: LABEL_WIDTH + chartWidth }}>
          {/* Header row: stays on top while the rows scroll. */}
          <div className="sticky top-0 z-20 flex border-b border-line bg-bg-soft">
            <div
              className="sticky left-0 z-30 flex shrink-0 items-end border-r border-line bg-bg-soft px-3 pb-1.5 text-xs font-medium text-text-faint"
              style={{ width: LABEL_WIDTH }}
            >
              Task
            </div>
            <div className="shrink-0" style={{ width: dayWindow.first * DAY_WIDTH }} aria-hidden="true" />
            {shownDays.map((d) => (
              <div
                key={d.index}
                className={cn(
                  'flex shrink-0 flex-col items-center justify-end pb-1 pt-1.5 text-[10px] leading-tight',
                  d.weekend && 'bg-bg-card/50',
                  d.today ? 'font-semibold text-accent' : 'text-text-faint',
                )}
                style={{ width: DAY_WIDTH }}
                data-testid="gantt-day"
              >
                <span className="h-3 text-[9px] uppercase">{d.month ?? ''}</span>
                <span>{weekdayInitial(d.date)}</span>
                <span className="tabular-nums">{d.date.getDate()}</span>
              </div>
            ))}
          </div>

          <div className="relative" style={{ height }}>
            {/* Weekend shading and today's line behind the bars. */}
            <div className="pointer-events-none absolute inset-y-0" style={{ left: LABEL_WIDTH, width: chartWidth }} aria-hidden="true">
              {shownDays
                .filter((d) => d.weekend)
                .map((d) => (
                  <div key={d.index} className="absolute inset-y-0 bg-bg-card/50" style={{ left: d.index * DAY_WIDTH, width: DAY_WIDTH }} />
                ))}
              {todayColumn && (
                <div
                  className="absolute inset-y-0 w-px bg-accent"
                  style={{ left: todayColumn.index * DAY_WIDTH + DAY_WIDTH / 2 }}
                  data-testid="gantt-today"
                />
              )}
            </div>

            {items.length === 0 && (
              <div
                className="sticky left-0 flex items-center px-3 text-sm text-text-faint"
                style={{ width: LABEL_WIDTH, height: ROW_HEIGHT }}
              >
                No scheduled tasks.
              </div>
            )}
            <div ref={listRef} style={rows.padding}>
              {rows.indexes.map((i) => {
                const item = items[i];
                const { left, width } = barGeometry(item, range);
                const done = item.task.status === 'done';
                return (
                  <div key={item.task.id} data-index={i} ref={rows.measureRef} className="flex" style={{ height: ROW_HEIGHT }}>
                    <button
                      type="button"
                      onClick={() => onPick(item.task)}
                      className="sticky left-0 z-10 shrink-0 truncate border-r border-line bg-bg-soft px-3 text-left text-sm text-text hover:text-accent"
                      style={{ width: LABEL_WIDTH }}
                      data-testid="gantt-label"
                    >
                      {item.task.title}
                    </button>
                    <div className="relative shrink-0" style={{ width: chartWidth }}>
                      <button
                        type="button"
                        title={barTooltip(item)}
                        aria-label={item.task.title}
                        onClick={() => onPick(item.task)}
                        data-testid="gantt-bar"
                        data-task-id={item.task.id}
                        className={cn(
                          'absolute truncate rounded-md px-2 text-left text-xs font-medium shadow-sm hover:brightness-110',
                          done && 'line-through opacity-50',
                        )}
                        style={{ left, width, top: BAR_INSET, height: BAR_HEIGHT, lineHeight: `${BAR_HEIGHT}px`, backgroundColor: color, color: barText }}
                      >
                        {width >= TITLE_INSIDE_MIN ? item.task.title : null}
                      </button>
                      {width < TITLE_INSIDE_MIN && (
                        // A short bar has no room for its title: it goes just right of the bar.
                        <span
                          aria-hidden="true"
                          data-testid="gantt-bar-title"
                          className={cn('pointer-events-none absolute max-w-[240px] truncate text-xs text-text-dim', done && 'line-through')}
                          style={{ left: left + width + 6, top: BAR_INSET, height: BAR_HEIGHT, lineHeight: `${BAR_HEIGHT}px` }}
                        >
                          {item.task.title}
                        </span>
                      )}
                    </div>
                  </div>
                );
              })}
            </div>
          </div>
        </div>
      </div>

      {unscheduled.length > 0 && (
        <div className="flex shrink-0 flex-col gap-2" data-testid="gantt-unscheduled">
          <div className="text-xs font-medium text-text-faint">Unscheduled · {unscheduled.length}</div>
          <div className="flex max-h-[6.75rem] flex-wrap gap-1.5 overflow-y-auto">
            {(allChips ? unscheduled : unscheduled.slice(0, CHIP_LIMIT)).map((t) => (
              <button
                key={t.id}
                type="button"
                onClick={() => onPick(t)}
                className="max-w-[16rem] truncate rounded-full bg-bg-soft px-2.5 py-1 text-xs text-text-dim ring-soft hover:text-text"
              >
                {t.title}
              </button>
            ))}
            {!allChips && unscheduled.length > CHIP_LIMIT && (
              <button type="button" onClick={() => setAllChips(true)} className="rounded-full px-2.5 py-1 text-xs text-accent hover:underline">
                +{unscheduled.length - CHIP_LIMIT} more
              </button>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
