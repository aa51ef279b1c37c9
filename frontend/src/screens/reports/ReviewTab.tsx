import { addDays } from 'date-fns';
import { AlertTriangle, CalendarDays, CheckCircle2, Clock, Loader2, Sparkles, Timer, TrendingUp } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import type { BiggestTask, Project, RangeReport, Task } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { Skeleton } from '../../components/ui/Skeleton';
import { parseDay } from '../../lib/dates';
import { useProjectsStore } from '../../stores/projectsStore';
import { pushToast } from '../../stores/toastStore';
import { useTasksStore } from '../../stores/tasksStore';
import {
  dailyReview,
  dayOffset,
  digestInput,
  hoursAndRest,
  hoursMinutesOfSeconds,
  oneDecimal,
  openUnique,
  shortDay,
  weeklyFigures,
  type DailyReviewData,
} from './reportsModel';
import { InlineStat, MoreLine, ReviewCard, ReviewTaskLine, StatTile } from './ReviewParts';
import { ignored } from '../../api/ignored';
import { narrowWeekday, shortDay as dayText, shortDayRange, weekdayShortMonthDay } from '../../lib/localDates';

type ById = Record<string, Project>;

function Skeletons({ count }: { count: number }) {
  return (
    <div className="grid gap-3 md:grid-cols-2" aria-busy="true" data-testid="review-skeleton">
      {Array.from({ length: count }, (_, i) => (
        <Skeleton key={i} className="h-40" />
      ))}
    </div>
  );
}

/** The small "Today" button that moves a carried-over task to today. */
function ToTodayButton({ task, onMoved }: { task: Task; onMoved: (id: string) => void }) {
  return (
    <button
      type="button"
      title="Reschedule to today"
      onClick={() => {
        useTasksStore
          .getState()
          .update(task.id, { scheduled_for_date: dayOffset(new Date(), 0) })
          .then(() => onMoved(task.id), (e) => pushToast('Reschedule failed', errorMessage(e)));
      }}
      className="shrink-0 rounded-md bg-accent/15 px-2 py-0.5 text-[11px] font-medium text-accent opacity-0 transition-opacity hover:bg-accent/25 group-hover:opacity-100 focus-visible:opacity-100"
    >
      Today
    </button>
  );
}

/** The review of one scope: yesterday, today and tomorrow, or the week so far. */
export function ReviewTab({ scope }: { scope: 'daily' | 'weekly' }) {
  const byId = useProjectsStore((s) => s.byId);
  useEffect(() => {
    const projects = useProjectsStore.getState();
    projects.ensureLoaded().catch(ignored('reports', 'the review shows without project names until they load'));
  }, []);
  return scope === 'daily' ? <DailyReview byId={byId} /> : <WeeklyReview byId={byId} />;
}

type DailyState = { status: 'loading' } | { status: 'failed'; message: string } | { status: 'ready'; data: DailyReviewData };

function DailyReview({ byId }: { byId: ById }) {
  const [state, setState] = useState<DailyState>({ status: 'loading' });
  const [moved, setMoved] = useState<ReadonlySet<string>>(() => new Set());
  // Each attempt reads the clock afresh.
  const [now, setNow] = useState(() => new Date());

  // All four answers or none: a review built from some of them would mislead.
  useEffect(() => {
    let live = true;
    setState({ status: 'loading' });
    const [y, t, m] = [dayOffset(now, -1), dayOffset(now, 0), dayOffset(now, 1)];
    Promise.all([api.listTasks({ date: y }), api.listTasks({ date: t }), api.listTasks({ date: m }), api.getRangeReport(y, y)]).then(
      ([yesterday, today, tomorrow, report]) => live && setState({ status: 'ready', data: dailyReview(yesterday, today, tomorrow, report) }),
      (e) => live && setState({ status: 'failed', message: errorMessage(e) }),
    );
    return () => {
      live = false;
    };
  }, [now]);

  if (state.status === 'loading') return <Skeletons count={4} />;
  if (state.status === 'failed') {
    return (
      <div role="alert" className="flex flex-col items-start gap-3 rounded-2xl bg-prio-p1/10 p-4 text-sm ring-1 ring-prio-p1/30" data-testid="review-failed">
        <span>The daily review could not be loaded: {state.message}</span>
        <Button size="sm" variant="secondary" onClick={() => setNow(new Date())}>
          Try again
        </Button>
      </div>
    );
  }
  const d = state.data;
  const carry = d.carryovers.filter((t) => !moved.has(t.id));
  const onMoved = (id: string) => setMoved((s) => new Set(s).add(id));
  const yesterday = addDays(now, -1);

  return (
    <div className="grid gap-3 md:grid-cols-2" data-testid="daily-review">
      <ReviewCard title="Yesterday" icon={CheckCircle2} subtitle={weekdayShortMonthDay(yesterday)}>
        <div>
          <InlineStat label="Completed" value={d.completed} />
          <InlineStat label="Focus" value={d.focusHours} />
        </div>
        {d.yesterdayDone.length === 0 ? (
          <p className="text-sm text-text-faint">Nothing logged.</p>
        ) : (
          <div className="flex flex-col">
            {d.yesterdayDone.slice(0, 8).map((t) => (
              <ReviewTaskLine key={t.id} task={t} project={byId[t.project_id]} done />
            ))}
            <MoreLine hidden={d.yesterdayDone.length - 8} />
          </div>
        )}
      </ReviewCard>

      <ReviewCard
        title="Carryovers"
        icon={AlertTriangle}
        subtitle={`${carry.length} unfinished from yesterday`}
        tone={carry.length > 0 ? 'warn' : undefined}
      >
        {carry.length === 0 ? (
          <p className="text-sm text-text-faint">Clean slate - nothing carried over.</p>
        ) : (
          <div className="flex flex-col">
            {carry.map((t) => (
              <ReviewTaskLine key={t.id} task={t} project={byId[t.project_id]} action={<ToTodayButton task={t} onMoved={onMoved} />} />
            ))}
          </div>
        )}
      </ReviewCard>

      <ReviewCard title="Today" icon={CalendarDays} subtitle={dayOffset(now, 0)}>
        <div>
          <InlineStat label="Planned" value={d.planned.length} />
          <InlineStat label="Done" value={d.todayDone.length} />
        </div>
        <div className="flex flex-col">
          {d.planned.slice(0, 6).map((t) => (
            <ReviewTaskLine key={t.id} task={t} project={byId[t.project_id]} />
          ))}
          <MoreLine hidden={d.planned.length - 6} />
        </div>
      </ReviewCard>

      <ReviewCard title="Tomorrow" icon={TrendingUp} subtitle={dayOffset(now, 1)}>
        <div>
          <InlineStat label="Scheduled" value={d.tomorrowTop.length} />
          <InlineStat label="Deadlines" value={d.tomorrowDeadlines} />
        </div>
        {d.tomorrowCount === 0 ? (
          <p className="text-sm text-text-faint">Nothing scheduled yet.</p>
        ) : (
          <div className="flex flex-col">
            {d.tomorrowTop.slice(0, 6).map((t) => (
              <ReviewTaskLine key={t.id} task={t} project={byId[t.project_id]} />
            ))}
          </div>
        )}
      </ReviewCard>
    </div>
  );
}

interface WeeklyData {
  report: RangeReport | null;
  biggest: BiggestTask[];
  slipping: Task[];
  coming: Task[];
}

const listOf = (day: string) => api.listTasks({ date: day });

function WeeklyReview({ byId }: { byId: ById }) {
  const now = useMemo(() => new Date(), []);
  const [data, setData] = useState<WeeklyData | null>(null);
  // Every read or none, as the daily review: a week built from some of them would mislead.
  const [failure, setFailure] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [moved, setMoved] = useState<ReadonlySet<string>>(() => new Set());
  const [digest, setDigest] = useState<string | null>(null);
  const [writing, setWriting] = useState(false);

  useEffect(() => {
    let live = true;
    setFailure(null);
    const figures = weeklyFigures(null, [], now);
    const past = Array.from({ length: 7 }, (_, i) => dayOffset(now, -(i + 1)));
    const next = Array.from({ length: 7 }, (_, i) => dayOffset(now, i + 1));
    Promise.all([
      api.getRangeReport(figures.weekStart, figures.today),
      api.getBiggestTasks(figures.weekStart, figures.today, 6),
      Promise.all(past.map(listOf)),
      Promise.all(next.map(listOf)),
    ]).then(
      ([report, biggest, slippingLists, comingLists]) => {
        if (!live) return;
        const coming = openUnique(comingLists).sort((a, b) => (a.scheduled_for_date ?? '').localeCompare(b.scheduled_for_date ?? ''));
        setData({ report, biggest: Array.isArray(biggest) ? biggest : [], slipping: openUnique(slippingLists), coming });
      },
      (e) => live && setFailure(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [now, attempt]);

  const slipping = useMemo(() => (data ? data.slipping.filter((t) => !moved.has(t.id)) : []), [data, moved]);
  const figures = useMemo(() => weeklyFigures(data?.report ?? null, slipping, now), [data, slipping, now]);

  const generate = useCallback(async () => {
    setWriting(true);
    try {
      setDigest(await api.aiWeeklyDigest(digestInput(figures, slipping, byId)));
    } catch (e) {
      pushToast('Digest failed', errorMessage(e));
    } finally {
      setWriting(false);
    }
  }, [figures, slipping, byId]);

  if (failure !== null) return <ReadFailed what="The weekly review" message={failure} onRetry={() => setAttempt((n) => n + 1)} />;
  if (!data) return <Skeletons count={6} />;
  const report = data.report;
  const dayHours = (report?.days ?? []).map((d) => d.focus_minutes / 60);
  const maxHours = Math.max(1, ...dayHours);
  const maxProject = Math.max(1, ...figures.topProjects.map(([, m]) => m));
  const onMoved = (id: string) => setMoved((s) => new Set(s).add(id));
  const weekStartDate = parseDay(figures.weekStart) ?? now;

  return (
    <div className="flex flex-col gap-3" data-testid="weekly-review">
      <ReviewCard title="AI weekly digest" icon={Sparkles} subtitle="Reflection generated from this week's numbers">
        <div className="whitespace-pre-line text-sm text-text-dim" data-testid="digest">
          {digest ?? 'Generate a 3-paragraph reflection using your AI provider.'}
        </div>
        <Button size="sm" variant="primary" className="self-start print:hidden" disabled={writing || !report} onClick={() => void generate()}>
          {writing ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />}
          {writing ? 'Writing…' : digest ? 'Regenerate' : 'Generate digest'}
        </Button>
      </ReviewCard>

      <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
        <StatTile label="Completed" value={figures.completed} />
        <StatTile label="Focus hours" value={figures.focusHours} />
        <StatTile label="Tasks/day" value={figures.tasksPerDay} />
        <StatTile label="Slipping" value={slipping.length} tone={slipping.length > 0 ? 'warn' : undefined} />
      </div>

      <div className="grid gap-3 md:grid-cols-2">
        <ReviewCard title="This week" icon={Timer} subtitle={shortDayRange(weekStartDate, now)}>
          {!report || report.days.length === 0 ? (
            <p className="text-sm text-text-faint">No data yet.</p>
          ) : (
            <div className="flex h-[88px] items-end gap-2">
              {report.days.map((d, i) => {
                const date = parseDay(d.date);
                return (
                  <div key={d.date} className="flex h-full flex-1 flex-col items-center justify-end gap-1">
                    <div
                      className="w-full rounded-t-sm bg-accent"
                      title={`${d.date}: ${oneDecimal(dayHours[i])}h focus, ${d.completed} done`}
                      style={{ height: `${Math.max(4, (dayHours[i] / maxHours) * 100)}%`, opacity: d.focus_minutes > 0 ? 0.85 : 0.2 }}
                    />
                    <span className="text-[10px] text-text-faint">{date ? narrowWeekday(date) : ''}</span>
                  </div>
                );
              })}
            </div>
          )}
        </ReviewCard>

        <ReviewCard title="Top projects" icon={TrendingUp} subtitle="By focus time">
          {figures.topProjects.length === 0 ? (
            <p className="text-sm text-text-faint">No focus time logged this week.</p>
          ) : (
            figures.topProjects.map(([id, minutes]) => (
              <div key={id} className="flex items-center gap-2 text-sm">
                <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: byId[id]?.color ?? '#666' }} />
                <span className="w-28 shrink-0 truncate">{byId[id]?.name ?? 'Unknown'}</span>
                <div className="h-1.5 flex-1 overflow-hidden rounded-full bg-bg-card">
                  <div className="h-full rounded-full bg-accent" style={{ width: `${(minutes / maxProject) * 100}%` }} />
                </div>
                <span className="shrink-0 font-mono text-xs text-text-faint">{hoursAndRest(minutes)}</span>
              </div>
            ))
          )}
        </ReviewCard>

        <ReviewCard
          title="Slipping"
          icon={AlertTriangle}
          subtitle={`${slipping.length} unfinished, ${figures.overdue.length} past deadline`}
          tone={slipping.length > 0 ? 'warn' : undefined}
        >
          {slipping.length === 0 ? (
            <p className="text-sm text-text-faint">No tasks slipping. Nice.</p>
          ) : (
            <div className="flex flex-col">
              {slipping.slice(0, 10).map((t) => (
                <ReviewTaskLine
                  key={t.id}
                  task={t}
                  project={byId[t.project_id]}
                  meta={t.scheduled_for_date ? `scheduled ${t.scheduled_for_date}` : undefined}
                  action={<ToTodayButton task={t} onMoved={onMoved} />}
                />
              ))}
              <MoreLine hidden={slipping.length - 10} />
            </div>
          )}
        </ReviewCard>

        <ReviewCard title="Next 7 days" icon={CalendarDays} subtitle={`Through ${dayText(addDays(now, 7))}`}>
          {data.coming.length === 0 ? (
            <p className="text-sm text-text-faint">Nothing on the books.</p>
          ) : (
            <div className="flex flex-col">
              {data.coming.slice(0, 12).map((t) => (
                <ReviewTaskLine key={t.id} task={t} project={byId[t.project_id]} meta={t.scheduled_for_date ? shortDay(t.scheduled_for_date) : undefined} />
              ))}
            </div>
          )}
        </ReviewCard>

        <ReviewCard title="Biggest tasks" icon={Clock} subtitle="Most time spent this week">
          {data.biggest.length === 0 ? (
            <p className="text-sm text-text-faint">No tracked time yet.</p>
          ) : (
            data.biggest.map((t) => (
              <div key={t.id} className="flex items-center gap-2 text-sm">
                <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: byId[t.project_id]?.color ?? '#666' }} />
                <span className="min-w-0 flex-1 truncate" dir="auto">{t.title}</span>
                <span className="shrink-0 font-mono text-xs text-text-faint">{hoursMinutesOfSeconds(t.actual_seconds)}</span>
              </div>
            ))
          )}
        </ReviewCard>
      </div>
    </div>
  );
}
