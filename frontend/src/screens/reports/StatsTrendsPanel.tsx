import { X } from 'lucide-react';
import { startTransition, useEffect, useMemo, useState } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { BiggestTask, FocusDay, NoteEditDay, ProductivePeriods, RangeReport } from '../../api/types';
import { ColorDot } from '../../components/ui/ColorDot';
import { Skeleton } from '../../components/ui/Skeleton';
import { useProjectsStore } from '../../stores/projectsStore';
import { topShares } from './chartModel';
import { ActivityHeatmap, DailyBarsChart, DonutChart } from './charts';
import {
  dayOffset,
  hoursMinutesOfSeconds,
  productiveHour,
  productiveMonth,
  productiveWeekday,
  projectSegments,
  statTiles,
} from './reportsModel';
import { StatTile } from './ReviewParts';
import { ignored } from '../../api/ignored';

const RANGES = [3, 7, 30] as const;
const FOCUS_RGB = [79, 142, 247] as const;
const EDITS_RGB = [20, 184, 166] as const;

const minutesText = (v: number) => `${v} min`;
const editsText = (v: number) => `${v} edit${v === 1 ? '' : 's'}`;

/** Figures and charts over the last few days, and twelve weeks of focus and note edits. */
export function StatsTrendsPanel() {
  const [days, setDays] = useState<(typeof RANGES)[number]>(7);
  // The range ends on the day the panel opened.
  const [today] = useState(() => new Date());
  const end = dayOffset(today, 0);
  const start = dayOffset(today, -(days - 1));
  const [report, setReport] = useState<RangeReport | null>(null);
  const [biggest, setBiggest] = useState<BiggestTask[]>([]);
  const [periods, setPeriods] = useState<ProductivePeriods | null>(null);
  const [streak, setStreak] = useState<number | null>(null);
  const [focus, setFocus] = useState<FocusDay[]>([]);
  const [edits, setEdits] = useState<NoteEditDay[]>([]);
  const [filter, setFilter] = useState<string | null>(null);
  const byId = useProjectsStore((s) => s.byId);

  // The figures and charts are drawn as a transition once they come in: drawing them all at once
  // would hold back the frame that first shows the screen. The answers of one effect are drawn
  // together: one transition each would draw and lay out the whole panel again for each.
  useEffect(() => {
    const projects = useProjectsStore.getState();
    projects.ensureLoaded().catch(ignored('reports', 'the trends show without project names until they load'));
    let live = true;
    const from = dayOffset(today, -83);
    const to = dayOffset(today, 0);
    void Promise.allSettled([api.getFocusHistory(from, to), api.getNoteEditHistory(from, to)]).then(([f, e]) => {
      if (f.status === 'rejected') ignored('reports', 'the focus chart stays as it was')(f.reason);
      if (e.status === 'rejected') ignored('reports', 'the edit chart stays as it was')(e.reason);
      if (!live) return;
      startTransition(() => {
        if (f.status === 'fulfilled') setFocus(Array.isArray(f.value) ? f.value : []);
        if (e.status === 'fulfilled') setEdits(Array.isArray(e.value) ? e.value : []);
      });
    });
    return () => {
      live = false;
    };
  }, [today]);

  useEffect(() => {
    let live = true;
    setReport(null);
    void Promise.allSettled([
      api.getRangeReport(start, end),
      api.getBiggestTasks(start, end, 8),
      api.getProductivePeriods(start, end),
      api.getStreak(),
    ]).then(([r, b, p, k]) => {
      if (r.status === 'rejected') ignored('reports', 'the report stays as it was')(r.reason);
      if (!live) return;
      startTransition(() => {
        if (r.status === 'fulfilled') setReport(r.value);
        setBiggest(b.status === 'fulfilled' && Array.isArray(b.value) ? b.value : []);
        setPeriods(p.status === 'fulfilled' ? p.value : null);
        setStreak(k.status === 'fulfilled' ? k.value : null);
      });
    });
    return () => {
      live = false;
    };
  }, [start, end]);

  const segments = useMemo(() => topShares(projectSegments(report?.per_project_minutes ?? [], byId)), [report, byId]);
  const totalMinutes = segments.reduce((s, x) => s + x.value, 0);
  const shownBiggest = filter ? biggest.filter((t) => t.project_id === filter) : biggest;
  const filtered = filter ? byId[filter] : undefined;

  return (
    <div className="flex flex-col gap-5" data-testid="stats-panel">
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-sm text-text-dim" data-testid="stats-range">
          Last {days} days · {start} to {end}
        </span>
        <div className="flex-1" />
        {filter && (
          <button
            type="button"
            onClick={() => setFilter(null)}
            className="flex items-center gap-1.5 rounded-full bg-bg-soft px-2.5 py-1 text-xs ring-soft hover:bg-bg-card"
          >
            <ColorDot color={filtered?.color ?? '#666'} size={8} />
            Filtered: {filtered?.name ?? filter}
            <X className="h-3 w-3" aria-hidden="true" />
          </button>
        )}
        <div className="flex rounded-lg bg-bg-soft p-0.5 ring-soft print:hidden">
          {RANGES.map((n) => (
            <button
              key={n}
              type="button"
              aria-pressed={days === n}
              onClick={() => setDays(n)}
              className={cn('h-7 rounded-md px-2.5 text-xs', days === n ? 'bg-accent text-on-accent' : 'text-text-dim hover:text-text')}
            >
              {n} Days
            </button>
          ))}
        </div>
      </div>

      {report === null ? (
        <div className="flex flex-col gap-3" aria-busy="true" data-testid="stats-skeleton">
          <div className="grid grid-cols-5 gap-3">
            {Array.from({ length: 5 }, (_, i) => (
              <Skeleton key={i} className="h-20" />
            ))}
          </div>
          <Skeleton className="h-52" />
        </div>
      ) : (
        <>
          <StatsTiles report={report} days={days} streak={streak} />
          <div className="grid gap-3 lg:grid-cols-3">
            <section className="flex flex-col gap-3 rounded-2xl bg-bg-soft p-4 ring-soft lg:col-span-2">
              <DailyBarsChart days={report.days} />
            </section>
            <section className="flex flex-col gap-3 rounded-2xl bg-bg-soft p-4 ring-soft">
              <h2 className="text-sm font-semibold">Time by list</h2>
              {totalMinutes > 0 ? (
                <DonutChart segments={segments} activeKey={filter} onClick={(key) => setFilter((f) => (f === key ? null : key))} />
              ) : (
                <p className="text-sm text-text-faint">No focus time logged.</p>
              )}
            </section>
          </div>
        </>
      )}

      <div className="grid grid-cols-3 gap-3">
        <StatTile large label="Most productive hour" value={productiveHour(periods?.hour)} />
        <StatTile large label="Most productive day" value={productiveWeekday(periods?.weekday)} />
        <StatTile large label="Most productive month" value={productiveMonth(periods?.month)} />
      </div>

      <section className="flex flex-col gap-3 rounded-2xl bg-bg-soft p-4 ring-soft">
        <h2 className="text-sm font-semibold">Focus history (last 12 weeks)</h2>
        <ActivityHeatmap entries={focus.map((f) => ({ date: f.date, value: f.focus_minutes }))} rgb={FOCUS_RGB} format={minutesText} />
      </section>
      <section className="flex flex-col gap-3 rounded-2xl bg-bg-soft p-4 ring-soft">
        <h2 className="text-sm font-semibold">Note edits (last 12 weeks)</h2>
        <ActivityHeatmap entries={edits.map((e) => ({ date: e.date, value: e.edits }))} rgb={EDITS_RGB} format={editsText} />
      </section>

      <section className="flex flex-col gap-2 rounded-2xl bg-bg-soft p-4 ring-soft" data-testid="biggest-tasks">
        <h2 className="text-sm font-semibold">Biggest tasks</h2>
        {shownBiggest.length === 0 ? (
          <p className="text-sm text-text-faint">No tasks with logged time.</p>
        ) : (
          shownBiggest.map((t) => (
            <div key={t.id} className="flex items-center gap-2 text-sm">
              <ColorDot color={byId[t.project_id]?.color ?? '#666'} size={8} />
              <span className="min-w-0 flex-1 truncate" dir="auto">{t.title}</span>
              <span className="shrink-0 font-mono text-xs text-text-faint">{hoursMinutesOfSeconds(t.actual_seconds)}</span>
            </div>
          ))
        )}
      </section>
    </div>
  );
}

function StatsTiles({ report, days, streak }: { report: RangeReport; days: number; streak: number | null }) {
  const t = statTiles(report, days, streak);
  return (
    <div className="grid grid-cols-5 gap-3" data-testid="stats-tiles">
      <StatTile index={0} label="Jolted Tasks" value={t.jolted} />
      <StatTile index={1} label="Tasks per day" value={t.tasksPerDay} />
      <StatTile index={2} label="Hours per day" value={t.hoursPerDay} />
      <StatTile index={3} label="Mins per task" value={t.minsPerTask} />
      <StatTile index={4} label="Day streak" value={t.streak} />
    </div>
  );
}
