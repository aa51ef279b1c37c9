import { describe, expect, test } from 'vitest';
import type { DayBucket, RangeReport } from '../../api/types';
import { project, task } from '../../test/fixtures';
import { dailyChart, DONUT_CIRCUMFERENCE, donutArcs, heatmapCells, heatmapLabels, linePoints, OTHER_KEY, shares, topShares } from './chartModel';
import {
  burndown,
  dailyReview,
  digestInput,
  hoursAndRest,
  hoursMinutes,
  openUnique,
  productiveHour,
  productiveMonth,
  productiveWeekday,
  projectFigures,
  statTiles,
  velocity,
  weeklyFigures,
} from './reportsModel';

const bucket = (date: string, completed: number, focus_minutes: number, pomodoros: number): DayBucket => ({ date, completed, focus_minutes, pomodoros });

const report = (extra: Partial<RangeReport> = {}): RangeReport => ({
  days: [],
  total_completed: 0,
  total_focus_minutes: 0,
  total_pomodoros: 0,
  days_with_activity: 0,
  per_project_minutes: [],
  ...extra,
});

describe('chart scales', () => {
  test('each daily series has its own axis: the largest of its days, at least 1', () => {
    const chart = dailyChart([bucket('2026-03-09', 2, 240, 1), bucket('2026-03-10', 1, 0, 0)]);
    expect(chart.strips.map((s) => [s.label, s.top, s.bars.map((b) => b.share)])).toEqual([
      ['Tasks', '2', [1, 0.5]],
      ['Hours', '4h', [1, 0]],
      ['Pomodoros', '1', [1, 0]],
    ]);
    expect(chart.labels).toEqual(['03-09', '03-10']);
    expect(chart.tooltips[0]).toBe('2026-03-09: 2 tasks · 4.0h · 1 pomo');
    const quiet = dailyChart([bucket('2026-03-09', 0, 30, 0)]);
    expect(quiet.strips.map((s) => [s.top, s.bars[0].share])).toEqual([['1', 0], ['1h', 0.5], ['1', 0]]);
    expect(dailyChart([bucket('2026-03-09', 0, 95, 0)]).strips[1].top).toBe('1.6h');
  });

  test('the largest shares are shown, the rest summed as "Other", and the percents make up 100', () => {
    const seg = (key: string, value: number) => ({ key, label: key.toUpperCase(), value, color: '#000' });
    const thirty = Array.from({ length: 30 }, (_, i) => seg(`p${i}`, 10 + i));
    const shown = topShares(thirty);
    expect(shown.map((s) => s.label)).toEqual(['P29', 'P28', 'P27', 'P26', 'Other']);
    expect(shown[4]).toMatchObject({ key: OTHER_KEY, value: thirty.slice(0, 26).reduce((a, s) => a + s.value, 0) });
    expect(donutArcs(shown).reduce((a, arc) => a + arc.percent, 0)).toBe(100);
    // Five or fewer are all shown, largest first, without "Other"; empty ones are left out.
    expect(topShares([seg('a', 1), seg('b', 3), seg('c', 0)]).map((s) => s.key)).toEqual(['b', 'a']);
    // Thirds round to 34, 33, 33.
    expect(donutArcs([seg('a', 1), seg('b', 1), seg('c', 1)]).map((a) => a.percent)).toEqual([34, 33, 33]);
  });

  test('donut segments follow each other round the ring; one alone is a full ring', () => {
    const arcs = donutArcs([
      { key: 'a', value: 30 },
      { key: 'b', value: 90 },
    ]);
    expect(arcs.map((a) => a.percent)).toEqual([25, 75]);
    expect(arcs[0].offset).toBe(0);
    expect(arcs[1].offset).toBeCloseTo(DONUT_CIRCUMFERENCE / 4);
    expect(arcs[1].length).toBeCloseTo((DONUT_CIRCUMFERENCE * 3) / 4);
    const [whole] = donutArcs([{ key: 'a', value: 12 }]);
    expect(whole.length).toBeCloseTo(DONUT_CIRCUMFERENCE);
    expect(whole.percent).toBe(100);
    expect(donutArcs([{ key: 'a', value: 0 }])).toEqual([]);
  });

  test('heatmap: seven rows from the first day, one column more than needed, tinted by value', () => {
    const entries = Array.from({ length: 10 }, (_, i) => ({ date: `2026-03-${String(i + 1).padStart(2, '0')}`, value: i === 2 ? 10 : i === 3 ? 5 : 0 }));
    const { columns, cells } = heatmapCells(entries);
    expect(columns).toBe(3);
    expect(cells).toHaveLength(21);
    expect(cells[0]).toMatchObject({ column: 0, row: 0, date: '2026-03-01', opacity: 0 });
    expect(cells[2]).toMatchObject({ date: '2026-03-03', value: 10, opacity: 1 });
    expect(cells[3].opacity).toBeCloseTo(0.6);
    expect(cells[7]).toMatchObject({ column: 1, row: 0, date: '2026-03-08' });
    // Across the change to summer time on 29 March each cell is still its own day.
    expect(heatmapCells([{ date: '2026-03-28', value: 1 }]).cells.map((c) => c.date).slice(0, 4)).toEqual([
      '2026-03-28',
      '2026-03-29',
      '2026-03-30',
      '2026-03-31',
    ]);
    expect(heatmapCells([])).toEqual({ columns: 0, cells: [] });
  });

  test('heatmap labels: Mon, Wed and Fri rows, and each month where it begins', () => {
    // 84 days from Thursday 1 January 2026: rows start on Thursday.
    const entries = Array.from({ length: 84 }, (_, i) => {
      const d = new Date(2026, 0, 1 + i);
      return { date: `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`, value: 0 };
    });
    const { columns, cells } = heatmapCells(entries);
    const { weekdays, months } = heatmapLabels(cells, columns);
    expect(weekdays).toEqual([
      { row: 1, label: 'Fri' },
      { row: 4, label: 'Mon' },
      { row: 6, label: 'Wed' },
    ]);
    // Column 4 holds 29 Jan - 4 Feb, column 8 holds 26 Feb - 4 Mar, column 13 the start of April.
    expect(months).toEqual([
      { column: 0, label: 'Jan' },
      { column: 4, label: 'Feb' },
      { column: 8, label: 'Mar' },
      { column: 12, label: 'Apr' },
    ]);
  });

  test('heatmap labels: a month beginning within three columns of the last replaces it', () => {
    // Column 0 holds 20-26 March, column 1 holds 27 March - 2 April.
    const entries = ['2026-03-20', '2026-03-21', '2026-03-22', '2026-03-23', '2026-03-24', '2026-03-25', '2026-03-26'].map((date) => ({ date, value: 1 }));
    const { columns, cells } = heatmapCells(entries);
    expect(heatmapLabels(cells, columns).months).toEqual([{ column: 1, label: 'Apr' }]);
    expect(heatmapLabels([], 0)).toEqual({ weekdays: [], months: [] });
  });

  test('line points run across the width, zero at the bottom and the largest at the top', () => {
    expect(linePoints([0, 2, 4])).toEqual([
      { x: 0, y: 100 },
      { x: 50, y: 50 },
      { x: 100, y: 0 },
    ]);
    expect(linePoints([0, 0])).toEqual([
      { x: 0, y: 100 },
      { x: 100, y: 100 },
    ]);
    expect(linePoints([3])).toEqual([{ x: 50, y: 0 }]);
    expect(linePoints([])).toEqual([]);
  });

  test('bar shares are of the largest, at least 1', () => {
    expect(shares([0, 2, 4])).toEqual([0, 0.5, 1]);
    expect(shares([0, 0])).toEqual([0, 0]);
  });
});

describe('stats figures', () => {
  test('with no sessions at all', () => {
    expect(statTiles(report(), 7, 0)).toEqual({ jolted: 0, tasksPerDay: '0.0', hoursPerDay: '0.0', minsPerTask: 0, streak: '0d' });
    expect([productiveHour(null), productiveWeekday(null), productiveMonth(null)]).toEqual(['-', '-', '-']);
  });

  test('per day and per task', () => {
    expect(statTiles(report({ total_completed: 3, total_focus_minutes: 100 }), 3, 4)).toEqual({
      jolted: 3,
      tasksPerDay: '1.0',
      hoursPerDay: '0.6',
      minsPerTask: 33,
      streak: '4d',
    });
    expect([productiveHour(0), productiveWeekday(6), productiveMonth(12)]).toEqual(['0:00', 'Sun', 'Dec']);
  });

  test('durations', () => {
    expect(hoursMinutes(125)).toBe('2h 5m');
    expect(hoursAndRest(120)).toBe('2h');
    expect(hoursAndRest(61)).toBe('1h 1m');
  });
});

describe('reviews', () => {
  test('the daily review sorts carried-over, planned and tomorrow\'s tasks', () => {
    const d = dailyReview(
      [task('y1', 'y1', { status: 'done' }), task('y2'), task('y3', 'y3', { parent_task_id: 'y2' }), task('y4', 'y4', { status: 'archived' })],
      [task('t1'), task('t2', 't2', { status: 'done' })],
      [task('m1', 'm1', { deadline_at: '2026-03-12T10:00:00+00:00' }), task('m2', 'm2', { parent_task_id: 'm1' })],
      null,
    );
    expect(d.completed).toBe(1);
    expect(d.focusHours).toBe('0.0h');
    expect(d.carryovers.map((t) => t.id)).toEqual(['y2']);
    expect(d.planned.map((t) => t.id)).toEqual(['t1']);
    expect(d.todayDone.map((t) => t.id)).toEqual(['t2']);
    expect(d.tomorrowTop.map((t) => t.id)).toEqual(['m1']);
    expect(d.tomorrowDeadlines).toBe(1);
  });

  test('slipping tasks are open, top-level and listed once', () => {
    const a = task('a');
    expect(openUnique([[a, task('d', 'd', { status: 'done' })], [a, task('b')]]).map((t) => t.id)).toEqual(['a', 'b']);
  });

  test('the digest input: the week in lines, titles as typed', () => {
    const now = new Date(2026, 2, 11, 15, 0);
    const slipping = [
      task('s1', 'Call Ann, then Bob', { deadline_at: '2026-03-10T09:00:00+00:00' }),
      task('s2', 'Plan', { deadline_at: '2026-03-20T09:00:00+00:00' }),
    ];
    const figures = weeklyFigures(
      report({
        days: [bucket('2026-03-09', 1, 30, 0), bucket('2026-03-10', 2, 60, 0), bucket('2026-03-11', 0, 0, 0)],
        total_completed: 3,
        total_focus_minutes: 195,
        per_project_minutes: [['p1', 45], ['p2', 120], ['p3', 30], ['p4', 5]],
      }),
      slipping,
      now,
    );
    const byId = { p1: project('p1', 'Home'), p2: project('p2', 'Work') };
    expect(digestInput(figures, slipping, byId).split('\n')).toEqual([
      'Week: 2026-03-09 to 2026-03-11',
      'Tasks completed: 3',
      'Focus hours: 3.3',
      'Tasks per day: 1.0',
      'Top projects: Work: 2h; Home: 0h 45m; p3: 0h 30m',
      'Slipping: 2 items (Call Ann, then Bob, Plan)',
      'Overdue: 1',
    ]);
  });

  test('a week without a report: one day, nothing on top', () => {
    const figures = weeklyFigures(null, [], new Date(2026, 2, 9, 8, 0));
    expect(figures.weekStart).toBe('2026-03-09');
    expect(figures.today).toBe('2026-03-09');
    expect(digestInput(figures, [], {})).toContain('Top projects: none\nSlipping: 0 items\nOverdue: 0');
  });
});

describe('project metrics', () => {
  const now = new Date(2026, 2, 11, 12, 0);
  // A local time in March where the suite runs, written as the back end writes it: in UTC.
  const local = (day: number, h: number, m = 0) => new Date(2026, 2, day, h, m).toISOString().replace('.000Z', '+00:00');
  const tasks = [
    task('open', 'open', { estimated_minutes: 90, created_at: local(1, 10) }),
    task('done', 'done', {
      status: 'done',
      actual_seconds: 3720,
      created_at: local(5, 10),
      completed_at: local(10, 0, 30),
    }),
    task('new', 'new', { created_at: local(11, 8), estimated_minutes: null }),
  ];

  test('open and done figures', () => {
    expect(projectFigures(tasks)).toEqual({ open: 2, done: 1, estimateLeftMinutes: 90, loggedSeconds: 3720 });
  });

  test('burndown counts what was open at each day\'s end', () => {
    const days = burndown(tasks, 30, now);
    expect(days).toHaveLength(30);
    const at = (d: string) => days.find((x) => x.date === d)!.count;
    expect(days[0].date).toBe('2026-02-10');
    expect(at('2026-02-28')).toBe(0);
    expect(at('2026-03-01')).toBe(1);
    expect(at('2026-03-09')).toBe(2);
    expect(at('2026-03-10')).toBe(1);
    expect(at('2026-03-11')).toBe(2);
  });

  test('a completion at half past midnight counts for that local day', () => {
    const days = velocity(tasks, 30, now);
    expect(days.find((d) => d.date === '2026-03-10')!.count).toBe(1);
    expect(days.find((d) => d.date === '2026-03-09')!.count).toBe(0);
  });
});
