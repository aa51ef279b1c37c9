import { mergeClassNames as cn } from '../../api/classNames';
import {
  BAR_GROUP_WIDTH,
  BAR_WIDTH,
  BARS_HEIGHT,
  CELL,
  CELL_STEP,
  DONUT_CIRCUMFERENCE,
  DONUT_RADIUS,
  dailyBars,
  donutArcs,
  heatmapCells,
  shares,
} from './chartModel';
import type { DayBucket } from '../../api/types';
import type { LegendSegment } from './reportsModel';

/** Tasks, hours and pomodoros per day as three thin bars, stretched to the card's width. */
export function DailyBarsChart({ days }: { days: readonly DayBucket[] }) {
  const groups = dailyBars(days);
  const width = Math.max(1, groups.length) * BAR_GROUP_WIDTH;
  return (
    <div className="flex flex-col gap-1" data-testid="daily-bars">
      <svg viewBox={`0 0 ${width} ${BARS_HEIGHT - 15}`} preserveAspectRatio="none" className="h-[145px] w-full">
        {groups.map((g) => (
          <g key={g.date}>
            <title>{g.tooltip}</title>
            {g.bars.map((b, k) => (
              <rect key={k} x={b.x} y={b.y} width={BAR_WIDTH} height={b.height} rx={2} fill={b.color} opacity={b.opacity} />
            ))}
          </g>
        ))}
      </svg>
      <div className="flex">
        {groups.map((g) => (
          <span key={g.date} className="min-w-0 flex-1 truncate text-center text-[9px] text-[#7A7A85]">
            {g.label}
          </span>
        ))}
      </div>
    </div>
  );
}

/** A ring of segments clockwise from the top, with a legend of the first five. */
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
                style={{ transition: 'opacity 150ms', cursor: 'pointer' }}
                onClick={() => onClick(a.key)}
                data-testid="donut-segment"
              >
                <title>{`${s.label}: ${a.percent}%`}</title>
              </circle>
            );
          })}
        </g>
      </svg>
      <ul className="flex min-w-[8rem] flex-1 flex-col gap-1">
        {arcs.slice(0, 5).map((a, i) => {
          const s = segments[i];
          return (
            <li key={a.key}>
              <button
                type="button"
                onClick={() => onClick(a.key)}
                className={cn(
                  'flex w-full items-center gap-2 rounded px-1.5 py-0.5 text-left text-xs',
                  activeKey === a.key && 'bg-accent/15',
                  activeKey !== null && activeKey !== a.key && 'opacity-50',
                )}
              >
                <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: s.color }} />
                <span className="min-w-0 flex-1 truncate">{s.label}</span>
                <span className="tabular-nums text-text-faint">{a.percent}%</span>
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

/** Days as cells in seven rows, tinted by value. */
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
  return (
    <svg viewBox={`0 0 ${columns * CELL_STEP} 105`} preserveAspectRatio="none" className="h-[105px] w-full" data-testid="heatmap">
      {cells.map((c) => (
        <rect
          key={c.date}
          x={c.column * CELL_STEP}
          y={c.row * CELL_STEP}
          width={CELL}
          height={CELL}
          rx={2}
          fill={c.value > 0 ? `rgba(${r}, ${g}, ${b}, ${c.opacity})` : 'rgba(255, 255, 255, 0.05)'}
        >
          <title>{`${c.date}: ${format(c.value)}`}</title>
        </rect>
      ))}
    </svg>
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
