import { addDays } from 'date-fns';
import type { DayBucket } from '../../api/types';
import { localDay, parseDay } from '../../lib/dates';
import { shortMonth, shortWeekday } from '../../lib/localDates';

// Scales of the report charts, drawn as our own SVG.

// ---- daily bars ----

export const SERIES = [
  { key: 'tasks', label: 'Tasks', color: '#4F8EF7' },
  { key: 'hours', label: 'Hours', color: '#14B8A6' },
  { key: 'pomodoros', label: 'Pomodoros', color: '#F59E0B' },
] as const;

export interface DayBar {
  date: string;
  /** The day's value as a share of the series' top (0 to 1). */
  share: number;
  value: number;
}

/** One series over the days, against an axis of its own: counts and hours do not share a scale. */
export interface SeriesStrip {
  key: (typeof SERIES)[number]['key'];
  label: string;
  color: string;
  /** The axis's top, as written beside it ("12", "3.5h"). */
  top: string;
  bars: DayBar[];
}

export interface DailyChart {
  strips: SeriesStrip[];
  /** Month-day of each day, the date without its year. */
  labels: string[];
  /** Each day in words: "2026-03-09: 2 tasks · 4.0h · 1 pomo". */
  tooltips: string[];
}

const oneDecimal = (v: number) => String(Math.round(v * 10) / 10);

/** Tasks, hours and pomodoros per day, each series scaled to its own largest value (at least 1). */
export function dailyChart(days: readonly DayBucket[]): DailyChart {
  const columns = [days.map((d) => d.completed), days.map((d) => d.focus_minutes / 60), days.map((d) => d.pomodoros)];
  const strips = SERIES.map((series, k) => {
    const values = columns[k];
    const max = Math.max(1, ...values);
    return {
      key: series.key,
      label: series.label,
      color: series.color,
      top: series.key === 'hours' ? `${oneDecimal(max)}h` : String(max),
      bars: days.map((d, i) => ({ date: d.date, share: values[i] / max, value: values[i] })),
    };
  });
  return {
    strips,
    labels: days.map((d) => d.date.slice(5)),
    tooltips: days.map((d) => `${d.date}: ${d.completed} tasks · ${(d.focus_minutes / 60).toFixed(1)}h · ${d.pomodoros} pomo`),
  };
}

// ---- donut ----

export const DONUT_RADIUS = 50;
export const DONUT_CIRCUMFERENCE = 2 * Math.PI * DONUT_RADIUS;

/** The key of the share that gathers the smallest ones (no project has an empty id). */
export const OTHER_KEY = '';
export const OTHER_COLOR = '#8A8A94';
/** Rows of the donut's legend, "Other" included: every share shown is listed. */
export const DONUT_ROWS = 5;

/**
 * The shares largest first; past `rows` of them the smallest are summed into one "Other" share,
 * so that the ring and its legend show the same shares and they make up the whole.
 */
export function topShares<T extends { key: string; label: string; value: number; color: string }>(
  segments: readonly T[],
  rows = DONUT_ROWS,
): { key: string; label: string; value: number; color: string }[] {
  const sorted = segments.filter((s) => s.value > 0).sort((a, b) => b.value - a.value);
  if (sorted.length <= rows) return sorted;
  const kept = sorted.slice(0, rows - 1);
  const rest = sorted.slice(rows - 1).reduce((sum, s) => sum + s.value, 0);
  return [...kept, { key: OTHER_KEY, label: 'Other', value: rest, color: OTHER_COLOR }];
}

export interface DonutArc {
  key: string;
  /** Stroke length and where it starts along the ring, clockwise from the top. */
  length: number;
  offset: number;
  /** Whole percents that add up to 100: the largest remainders are rounded up. */
  percent: number;
}

export function donutArcs(segments: readonly { key: string; value: number }[]): DonutArc[] {
  const total = segments.reduce((s, x) => s + Math.max(0, x.value), 0);
  if (total <= 0) return [];
  const exact = segments.map((s) => (Math.max(0, s.value) / total) * 100);
  const percents = exact.map(Math.floor);
  const short = 100 - percents.reduce((a, b) => a + b, 0);
  exact
    .map((e, i) => [e - Math.floor(e), i] as const)
    .sort((a, b) => b[0] - a[0] || a[1] - b[1])
    .slice(0, short)
    .forEach(([, i]) => (percents[i] += 1));
  let at = 0;
  return segments.map((s, i) => {
    const share = Math.max(0, s.value) / total;
    const arc = { key: s.key, length: share * DONUT_CIRCUMFERENCE, offset: at * DONUT_CIRCUMFERENCE, percent: percents[i] };
    at += share;
    return arc;
  });
}

// ---- heatmap ----

export const CELL = 12;
export const CELL_STEP = 15;

export interface HeatCell {
  column: number;
  row: number;
  date: string;
  value: number;
  /** 0 for an empty day (drawn faint white). */
  opacity: number;
}

/**
 * Seven rows by as many columns as the entries need plus one; the cell at column c, row r
 * is the first entry's day plus 7c + r days.
 */
export function heatmapCells(entries: readonly { date: string; value: number }[]): { columns: number; cells: HeatCell[] } {
  if (entries.length === 0) return { columns: 0, cells: [] };
  const first = parseDay(entries[0].date);
  if (!first) return { columns: 0, cells: [] };
  const values = new Map(entries.map((e) => [e.date, e.value]));
  const max = Math.max(1, ...entries.map((e) => e.value));
  const columns = Math.ceil(entries.length / 7) + 1;
  const cells: HeatCell[] = [];
  for (let c = 0; c < columns; c++) {
    for (let r = 0; r < 7; r++) {
      const date = localDay(addDays(first, 7 * c + r));
      const value = values.get(date) ?? 0;
      cells.push({ column: c, row: r, date, value, opacity: value > 0 ? Math.min(1, 0.2 + (value / max) * 0.8) : 0 });
    }
  }
  return { columns, cells };
}

export interface HeatmapLabels {
  /** Rows named by their weekday: Monday, Wednesday and Friday. */
  weekdays: { row: number; label: string }[];
  /** Columns where a month begins, by its short name; none closer than three columns to the last. */
  months: { column: number; label: string }[];
}

/** The weekday and month names around a heatmap's cells. */
export function heatmapLabels(cells: readonly HeatCell[], columns: number): HeatmapLabels {
  const weekdays: HeatmapLabels['weekdays'] = [];
  for (const c of cells) {
    if (c.column !== 0) continue;
    const day = parseDay(c.date);
    if (day && [1, 3, 5].includes(day.getDay())) weekdays.push({ row: c.row, label: shortWeekday(day) });
  }
  const months: HeatmapLabels['months'] = [];
  let lastMonth = -1;
  for (let column = 0; column < columns; column++) {
    // A column is named after the month of its last day, so a month starting mid-week names the column it starts in.
    const days = cells.filter((c) => c.column === column).map((c) => parseDay(c.date));
    const last = days[days.length - 1];
    if (!last) continue;
    const month = last.getMonth();
    if (month === lastMonth) continue;
    lastMonth = month;
    const prev = months[months.length - 1];
    if (prev && column - prev.column < 3) months.pop();
    months.push({ column, label: shortMonth(last) });
  }
  return { weekdays, months };
}

// ---- line over days (burndown) ----

/** Points of a line through the counts, x from 0 to 100 and y from 100 (zero) to 0 (the largest, at least 1). */
export function linePoints(counts: readonly number[]): { x: number; y: number }[] {
  const max = Math.max(1, ...counts);
  const step = counts.length > 1 ? 100 / (counts.length - 1) : 0;
  return counts.map((c, i) => ({ x: counts.length > 1 ? i * step : 50, y: 100 - (c / max) * 100 }));
}

// ---- simple day bars (metrics, week) ----

/** Each count's share of the largest (the largest taken as at least 1), for bar heights. */
export function shares(counts: readonly number[]): number[] {
  const max = Math.max(1, ...counts);
  return counts.map((c) => c / max);
}
