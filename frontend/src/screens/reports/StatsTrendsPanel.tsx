import { X } from 'lucide-react';
import { startTransition, useDeferredValue, useEffect, useMemo, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { BiggestTask, FocusDay, NoteEditDay, ProductivePeriods, RangeReport } from '../../api/types';
import { ColorDot } from '../../components/ui/ColorDot';
import { ReadFailed } from '../../components/ui/ReadFailed';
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
  const [focus, setFocus] = useState<History<FocusDay>>({ status: 'loading' });
  const [edits, setEdits] = useState<History<NoteEditDay>>({ status: 'loading' });
  // Why the range's figures could not be read; each retry reads them again.
  const [rangeFailure, setRangeFailure] = useState<string | null>(null);
  const [rangeAttempt, setRangeAttempt] = useState(0);
  const [historyAttempt, setHistoryAttempt] = useState(0);
  const [filter, setFilter] = useState<string | null>(null);
  const byId = useProjectsStore((s) => s.byId);

  // The histories are drawn as a transition once they come in: drawing them all at once would hold
  // back the frame that first shows the screen. The answers of one effect are drawn together: one
  // transition each would draw and lay out the whole panel again for each.
  useEffect(() => {
    const projects = useProjectsStore.getState();
    projects.ensureLoaded().catch(ignored('reports', 'the trends show without project names until they load'));
    let live = true;
    const from = dayOffset(today, -83);
    const to = dayOffset(today, 0);
    void Promise.allSettled([api.getFocusHistory(from, to), api.getNoteEditHistory(from, to)]).then(([f, e]) => {
      if (!live) return;
      startTransition(() => {
        setFocus(historyOf(f));
        setEdits(historyOf(e));
      });
    });
    return () => {
      live = false;
    };
  }, [today, historyAttempt]);

  // The range's figures come together or not at all: a panel of some of them would mislead (a
  // failed list of tasks would read as "no tasks with logged time").
  useEffect(() => {
    let live = true;
    setReport(null);
    setRangeFailure(null);
    Promise.all([api.getRangeReport(start, end), api.getBiggestTasks(start, end, 8), api.getProductivePeriods(start, end), api.getStreak()]).then(
      ([r, b, p, k]) => {
        if (!live) return;
        setReport(r);
        setBiggest(Array.isArray(b) ? b : []);
        setPeriods(p);
        setStreak(k);
      },
      (e) => live && setRangeFailure(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [start, end, rangeAttempt]);

  // The range's tiles come in the frame after the answers, and start their entrance; the charts
  // follow in a later one: drawn together, the charts held the tiles' first frame back.
  const charted = useDeferredValue(report);
  const segments = useMemo(() => topShares(projectSegments(charted?.per_project_minutes ?? [], byId)), [charted, byId]);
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

      {rangeFailure !== null ? (
        <ReadFailed what={`The figures of the last ${days} days`} message={rangeFailure} onRetry={() => setRangeAttempt((n) => n + 1)} />
      ) : report === null ? (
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
          {charted === null ? (
            <Skeleton className="h-52" />
          ) : (
            <div className="grid gap-3 lg:grid-cols-3">
              <section className="flex flex-col gap-3 rounded-2xl bg-bg-soft p-4 ring-soft lg:col-span-2">
                <DailyBarsChart days={charted.days} />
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
          )}

          <div className="grid grid-cols-3 gap-3">
            <StatTile large label="Most productive hour" value={productiveHour(periods?.hour)} />
            <StatTile large label="Most productive day" value={productiveWeekday(periods?.weekday)} />
            <StatTile large label="Most productive month" value={productiveMonth(periods?.month)} />
          </div>
        </>
      )}

      <section className="flex flex-col gap-3 rounded-2xl bg-bg-soft p-4 ring-soft">
        <h2 className="text-sm font-semibold">Focus history (last 12 weeks)</h2>
        <HistoryChart
          history={focus}
          what="The focus history"
          onRetry={() => setHistoryAttempt((n) => n + 1)}
          entries={(days) => days.map((f) => ({ date: f.date, value: f.focus_minutes }))}
          rgb={FOCUS_RGB}
          format={minutesText}
        />
      </section>
      <section className="flex flex-col gap-3 rounded-2xl bg-bg-soft p-4 ring-soft">
        <h2 className="text-sm font-semibold">Note edits (last 12 weeks)</h2>
        <HistoryChart
          history={edits}
          what="The note edits"
          onRetry={() => setHistoryAttempt((n) => n + 1)}
          entries={(days) => days.map((e) => ({ date: e.date, value: e.edits }))}
          rgb={EDITS_RGB}
          format={editsText}
        />
      </section>

      {report !== null && (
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
      )}
    </div>
  );
}

/** A history read: on its way, failed with why, or its days. */
type History<T> = { status: 'loading' } | { status: 'failed'; message: string } | { status: 'ready'; days: T[] };

function historyOf<T>(answer: PromiseSettledResult<T[]>): History<T> {
  if (answer.status === 'rejected') return { status: 'failed', message: errorMessage(answer.reason) };
  return { status: 'ready', days: Array.isArray(answer.value) ? answer.value : [] };
}

/** A history's heatmap, or what kept it from being read with a way to read it again. */
function HistoryChart<T>({
  history,
  what,
  onRetry,
  entries,
  rgb,
  format,
}: {
  history: History<T>;
  what: string;
  onRetry: () => void;
  entries: (days: T[]) => { date: string; value: number }[];
  rgb: readonly [number, number, number];
  format: (value: number) => string;
}) {
  if (history.status === 'failed') return <ReadFailed what={what} message={history.message} onRetry={onRetry} />;
  if (history.status === 'loading') return <Skeleton className="h-24" />;
  return <ActivityHeatmap entries={entries(history.days)} rgb={rgb} format={format} />;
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
