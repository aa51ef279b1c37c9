import { format } from 'date-fns';
import { describe, expect, test } from 'vitest';
import type { Task } from '../../api/types';
import { task } from '../../test/fixtures';
import {
  barGeometry,
  barTooltip,
  calendarCells,
  splitTimeline,
  timelineDays,
  timelineRange,
} from './timelineModel';

// Tests run in Europe/Berlin. Noon of 10 March 2026.
const NOW = new Date(2026, 2, 10, 12, 0);
const day = (d: Date) => format(d, 'yyyy-MM-dd');

/** A deadline at the given local day and hour, stored as the back end stores instants. */
const localDeadline = (y: number, m: number, d: number, h = 17) => new Date(y, m - 1, d, h, 0).toISOString().replace('.000Z', '+00:00');

function barOf(t: Task, now = NOW) {
  const { items } = splitTimeline([t]);
  const range = timelineRange(items, now);
  return { range, bar: barGeometry(items[0], range) };
}

describe('the timeline', () => {
  test('with nothing dated it shows thirty days from today and no rows', () => {
    const { items, unscheduled } = splitTimeline([task('a')]);
    expect(items).toEqual([]);
    expect(unscheduled.map((t) => t.id)).toEqual(['a']);
    const range = timelineRange(items, NOW);
    expect(day(range.start)).toBe('2026-03-10');
    expect(range.days).toBe(30);
  });

  test('one task today gives ten days from two days ago', () => {
    const { range } = barOf(task('a', 'a', { scheduled_for_date: '2026-03-10' }));
    expect(day(range.start)).toBe('2026-03-08');
    expect(range.days).toBe(10);
  });

  test('the range runs from two days before the earliest start to four after the latest end', () => {
    const { items } = splitTimeline([
      task('a', 'a', { scheduled_for_date: '2026-03-01' }),
      task('b', 'b', { deadline_at: localDeadline(2026, 3, 30) }),
    ]);
    const range = timelineRange(items, NOW);
    expect(day(range.start)).toBe('2026-02-27');
    // 27 February to 3 April: 36 calendar days, across the change to summer time on 29 March.
    expect(range.days).toBe(36);
  });

  test.each<[string, Partial<Task>, number, number]>([
    ['scheduled on the 3rd, due on the 5th: three days', { scheduled_for_date: '2026-03-03', deadline_at: localDeadline(2026, 3, 5) }, 3, 104],
    ['only a deadline: one day on its day', { deadline_at: localDeadline(2026, 3, 12) }, 12, 32],
    ['only a day: one day', { scheduled_for_date: '2026-03-11' }, 11, 32],
    ['a deadline before its day: one day at the day', { scheduled_for_date: '2026-03-09', deadline_at: localDeadline(2026, 3, 4) }, 9, 32],
    ['across the change to summer time', { scheduled_for_date: '2026-03-28', deadline_at: localDeadline(2026, 3, 30) }, 28, 104],
  ])('%s', (_name, extra, startDay, width) => {
    const { range, bar } = barOf(task('t', 't', extra));
    expect(bar.width).toBe(width);
    expect(bar.left).toBe(36 * Math.round((new Date(2026, 2, startDay).getTime() - range.start.getTime()) / 86_400_000));
  });

  test('rows go by the text of the day, else of the deadline; subtasks and archived tasks stay out', () => {
    const { items, unscheduled } = splitTimeline([
      task('late', 'late', { scheduled_for_date: '2026-03-20' }),
      task('due', 'due', { deadline_at: '2026-03-15T10:00:00+00:00' }),
      task('early', 'early', { scheduled_for_date: '2026-03-02' }),
      task('sub', 'sub', { scheduled_for_date: '2026-03-02', parent_task_id: 'early' }),
      task('gone', 'gone', { scheduled_for_date: '2026-03-02', status: 'archived' }),
    ]);
    expect(items.map((i) => i.task.id)).toEqual(['early', 'due', 'late']);
    expect(unscheduled).toEqual([]);
  });

  test('the tooltip names the end only when it is a later day', () => {
    const two = splitTimeline([task('a', 'Ship', { scheduled_for_date: '2026-03-03', deadline_at: localDeadline(2026, 3, 5) })]).items[0];
    const one = splitTimeline([task('b', 'Call', { scheduled_for_date: '2026-03-03' })]).items[0];
    expect(barTooltip(two)).toBe('\u2068Ship\u2069 · Mar 3 → Mar 5');
    expect(barTooltip(one)).toBe('\u2068Call\u2069 · Mar 3');
  });

  test('header days mark weekends, today and the month on its first day and the first column', () => {
    const days = timelineDays({ start: new Date(2026, 1, 27), days: 5 }, NOW);
    expect(days.map((d) => d.month)).toEqual(['Feb', null, 'Mar', null, null]);
    // Friday 27 February to Tuesday 3 March.
    expect(days.map((d) => d.weekend)).toEqual([false, true, true, false, false]);
    expect(timelineDays({ start: new Date(2026, 2, 9), days: 3 }, NOW).map((d) => d.today)).toEqual([false, true, false]);
  });
});

describe('the month calendar', () => {
  test('every day of a month with the change to winter time has one cell in its weekday column', () => {
    const cells = calendarCells(new Date(2026, 9, 1), [], NOW);
    // Monday 28 September to Sunday 1 November.
    expect(cells[0].day).toBe('2026-09-28');
    expect(cells[cells.length - 1].day).toBe('2026-11-01');
    expect(cells).toHaveLength(35);
    expect(new Set(cells.map((c) => c.day)).size).toBe(35);
    cells.forEach((c, i) => expect((c.date.getDay() + 6) % 7).toBe(i % 7));
    expect(cells.filter((c) => c.inMonth)).toHaveLength(31);
  });

  test('scheduled tasks sit on their day in list order; deadlines count on other days only', () => {
    const tasks = [
      task('a', 'a', { scheduled_for_date: '2026-03-04', deadline_at: localDeadline(2026, 3, 4) }),
      task('b', 'b', { scheduled_for_date: '2026-03-04', deadline_at: localDeadline(2026, 3, 6) }),
      task('c', 'c', { deadline_at: localDeadline(2026, 3, 6, 9) }),
      task('s', 's', { scheduled_for_date: '2026-03-04', parent_task_id: 'a' }),
    ];
    const cells = new Map(calendarCells(new Date(2026, 2, 1), tasks, NOW).map((c) => [c.day, c]));
    expect(cells.get('2026-03-04')!.scheduled.map((t) => t.id)).toEqual(['a', 'b']);
    expect(cells.get('2026-03-04')!.deadlines).toBe(0);
    expect(cells.get('2026-03-06')!.deadlines).toBe(2);
    expect(cells.get('2026-03-10')!.today).toBe(true);
  });

  test('a deadline counts on its local day, not its UTC day', () => {
    // 00:30 on 6 March in Berlin is still the 5th in UTC.
    const cells = new Map(calendarCells(new Date(2026, 2, 1), [task('a', 'a', { deadline_at: '2026-03-05T23:30:00+00:00' })], NOW).map((c) => [c.day, c]));
    expect(cells.get('2026-03-06')!.deadlines).toBe(1);
    expect(cells.get('2026-03-05')!.deadlines).toBe(0);
  });
});
