import { mergeClassNames as cn } from '../../api/classNames';
import {
  CELL,
  CELL_STEP,
  DONUT_CIRCUMFERENCE,
  DONUT_RADIUS,
  dailyChart,
  donutArcs,
  OTHER_KEY,
  heatmapCells,
  heatmapLabels,
  linePoints,
  shares,
} from './chartModel';
import type { DayBucket } from '../../api/types';
import type { LegendSegment } from './reportsModel';

/**
 * Tasks, hours and pomodoros per day as three strips of bars, one above the other, each named
 * beside its own axis: a count and an amount of hours have no scale in common.
 */
export function DailyBarsChart({ days }: { days: readonly DayBucket[] }) {
  const chart = dailyChart(days);
  return (
    <div className="flex flex-col gap-2" data-testid="daily-bars">
      {chart.strips.map((strip) => (
        <div key={strip.key} className="flex items-stretch gap-2" data-series={strip.key}>
          <span className="flex w-20 shrink-0 items-center gap-1.5 text-xs text-text-dim" data-testid="series-label">
            <span className="h-2 w-2 shrink-0 rounded-sm" style={{ backgroundColor: strip.color }} aria-hidden="true" />
            {strip.label}
          </span>
          <span className="flex w-8 shrink-0 flex-col justify-between text-right text-[10px] leading-3 tabular-nums text-text-faint" data-testid="series-axis">
            <span>{strip.top}</span>
            <span>0</span>
          </span>
          <div className="flex h-10 min-w-0 flex-1 items-end gap-[2px] border-b border-l border-line">
            {strip.bars.map((b, i) => (
              <div
                key={b.date}
                title={chart.tooltips[i]}
                className="min-w-0 flex-1 rounded-t-sm"
                style={{ height: `${b.value > 0 ? Math.max(4, b.share * 100) : 0}%`, backgroundColor: strip.color }}
              />
            ))}
          </div>
        </div>
      ))}
      <div className="flex gap-2" aria-hidden="true">
        <span className="w-[7.5rem] shrink-0" />
        <div className="flex min-w-0 flex-1 gap-[2px]">
          {chart.labels.map((label, i) => (
            <span key={days[i].date} className="min-w-0 flex-1 truncate text-center text-[9px] text-text-faint">
              {label}
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}

/** A ring of segments clockwise from the top, with a legend of every one ("Other" is not a filter). */
export function DonutChart({
  segments,
  activeKey,
  onClick,
}: {
  segments: readonly LegendSegment[];
  activeKey: string | null;
  onClick: (key: string) => void;
}) {
  const arcs = donutArcs(segments);
  return (
    <div className="flex flex-wrap items-center gap-4" data-testid="donut">
      <svg width={140} height={140} viewBox="0 0 140 140" className="shrink-0">
        <g transform="rotate(-90 70 70)">
          {arcs.map((a, i) => {
            const s = segments[i];
            return (
              <circle
                key={a.key}
                cx={70}
                cy={70}
                r={DONUT_RADIUS}
                fill="none"
                stroke={s.color}
                strokeWidth={18}
                strokeDasharray={`${a.length} ${DONUT_CIRCUMFERENCE - a.length}`}
                strokeDashoffset={-a.offset}
                opacity={activeKey !== null && activeKey !== a.key ? 0.25 : 1}
                style={{ transition: 'opacity 150ms', cursor: a.key === OTHER_KEY ? undefined : 'pointer' }}
                onClick={a.key === OTHER_KEY ? undefined : () => onClick(a.key)}
                data-testid="donut-segment"
              >
                <title>{`${s.label}: ${a.percent}%`}</title>
              </circle>
            );
          })}
        </g>
      </svg>
      <ul className="flex min-w-[8rem] flex-1 flex-col gap-1">
        {arcs.map((a, i) => {
          const s = segments[i];
          const row = (
            <>
              <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: s.color }} />
              <span className="min-w-0 flex-1 truncate" dir="auto">{s.label}</span>
              <span className="tabular-nums text-text-faint">{a.percent}%</span>
            </>
          );
          const look = 'flex w-full items-center gap-2 rounded px-1.5 py-0.5 text-left text-xs';
          return (
            <li key={a.key} data-testid="donut-share">
              {a.key === OTHER_KEY ? (
                <div className={cn(look, activeKey !== null && 'opacity-50')}>{row}</div>
              ) : (
                <button
                  type="button"
                  onClick={() => onClick(a.key)}
                  className={cn(look, activeKey === a.key && 'bg-accent/15', activeKey !== null && activeKey !== a.key && 'opacity-50')}
                >
                  {row}
                </button>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

// Empty days: a faint tint of the text side of the theme, so they show on light and dark.
const EMPTY_CELL = 'rgb(var(--rgb-ring) / 0.08)';
const LEGEND_STEPS = [0, 0.25, 0.5, 0.75, 1];

/** Days as cells in seven rows, tinted by value, with weekday and month names and a legend. */
export function ActivityHeatmap({
  entries,
  rgb,
  format,
}: {
  entries: readonly { date: string; value: number }[];
  rgb: readonly [number, number, number];
  format: (value: number) => string;
}) {
  const { columns, cells } = heatmapCells(entries);
  if (cells.length === 0) return <p className="text-sm text-text-faint">No data yet.</p>;
  const [r, g, b] = rgb;
  const { weekdays, months } = heatmapLabels(cells, columns);
  const tint = (opacity: number) => (opacity > 0 ? `rgba(${r}, ${g}, ${b}, ${opacity})` : EMPTY_CELL);
  return (
    <div className="flex flex-col gap-1 text-[10px] text-text-faint">
      <div className="flex gap-1.5">
        <div className="w-7 shrink-0" />
        <div className="relative h-3 flex-1" data-testid="heatmap-months">
          {months.map((m) => (
            <span key={m.column} className="absolute top-0 leading-3" style={{ left: `${(m.column / columns) * 100}%` }}>
              {m.label}
            </span>
          ))}
        </div>
      </div>
      <div className="flex gap-1.5">
        <div className="relative h-[105px] w-7 shrink-0" data-testid="heatmap-weekdays">
          {weekdays.map((w) => (
            <span key={w.row} className="absolute right-0 leading-3" style={{ top: w.row * CELL_STEP }}>
              {w.label}
            </span>
          ))}
        </div>
        <svg viewBox={`0 0 ${columns * CELL_STEP} 105`} preserveAspectRatio="none" className="h-[105px] min-w-0 flex-1" data-testid="heatmap">
          {cells.map((c) => (
            <rect key={c.date} x={c.column * CELL_STEP} y={c.row * CELL_STEP} width={CELL} height={CELL} rx={2} style={{ fill: tint(c.opacity) }}>
              <title>{`${c.date}: ${format(c.value)}`}</title>
            </rect>
          ))}
        </svg>
      </div>
      <div className="flex items-center justify-end gap-1" data-testid="heatmap-legend">
        <span className="mr-0.5">Less</span>
        {LEGEND_STEPS.map((o) => (
          <span key={o} className="h-2.5 w-2.5 rounded-sm" style={{ background: tint(o === 0 ? 0 : 0.2 + o * 0.8) }} />
        ))}
        <span className="ml-0.5">More</span>
      </div>
    </div>
  );
}

/** A line through each day's count, its area tinted, with the largest count and the range's ends. */
export function DayCountLine({
  items,
  color,
  tooltip,
  testId,
}: {
  items: readonly { date: string; count: number }[];
  color: string;
  tooltip: (date: string, count: number) => string;
  testId?: string;
}) {
  const points = linePoints(items.map((i) => i.count));
  const max = Math.max(1, ...items.map((i) => i.count));
  const path = points.map((p) => `${p.x},${p.y}`).join(' ');
  const slot = items.length > 0 ? 100 / items.length : 100;
  return (
    <div className="flex flex-col gap-1" data-testid={testId}>
      <div className="flex gap-1.5">
        <div className="flex w-6 shrink-0 flex-col justify-between text-right text-[10px] tabular-nums text-text-faint">
          <span>{max}</span>
          <span>0</span>
        </div>
        <svg viewBox="0 -4 100 108" preserveAspectRatio="none" className="h-24 min-w-0 flex-1 overflow-visible">
          <line x1={0} y1={100} x2={100} y2={100} stroke="var(--line)" vectorEffect="non-scaling-stroke" />
          {points.length > 1 && <polygon points={`0,100 ${path} 100,100`} style={{ fill: color, opacity: 0.15 }} />}
          <polyline points={path} fill="none" stroke={color} strokeWidth={2} strokeLinejoin="round" vectorEffect="non-scaling-stroke" data-testid="line" />
          {items.map((it, i) => (
            <rect key={it.date} x={points[i].x - slot / 2} y={-4} width={slot} height={108} fill="transparent">
              <title>{tooltip(it.date, it.count)}</title>
            </rect>
          ))}
        </svg>
      </div>
      {items.length > 0 && (
        <div className="ml-[30px] flex justify-between text-[10px] text-text-faint">
          <span>{items[0].date}</span>
          <span>{items[items.length - 1].date}</span>
        </div>
      )}
    </div>
  );
}

/** Day bars at a share of the largest, with a tooltip each and the first and last day below. */
export function DayCountBars({
  items,
  color,
  zeroOpacity,
  tooltip,
  testId,
}: {
  items: readonly { date: string; count: number }[];
  color: string;
  zeroOpacity: number;
  tooltip: (date: string, count: number) => string;
  testId?: string;
}) {
  const heights = shares(items.map((i) => i.count));
  return (
    <div className="flex flex-col gap-1" data-testid={testId}>
      <div className="flex h-24 items-end gap-[2px]">
        {items.map((it, i) => (
          <div
            key={it.date}
            title={tooltip(it.date, it.count)}
            className="min-w-0 flex-1 rounded-t-sm"
            style={{ height: `${Math.max(4, heights[i] * 100)}%`, backgroundColor: color, opacity: it.count > 0 ? 0.85 : zeroOpacity }}
          />
        ))}
      </div>
      {items.length > 0 && (
        <div className="flex justify-between text-[10px] text-text-faint">
          <span>{items[0].date}</span>
          <span>{items[items.length - 1].date}</span>
        </div>
      )}
    </div>
  );
}
