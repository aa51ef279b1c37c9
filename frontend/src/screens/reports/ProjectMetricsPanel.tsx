import { useEffect, useMemo, useState } from 'react';
import { api } from '../../api/client';
import type { RangeReport, Task } from '../../api/types';
import { Skeleton } from '../../components/ui/Skeleton';
import { DayCountBars, DayCountLine } from './charts';
import {
  burndown,
  dayOffset,
  hoursMinutes,
  hoursMinutesOfSeconds,
  projectFigures,
  projectTopLevel,
  velocity,
} from './reportsModel';
import { StatTile } from './ReviewParts';

const DAYS = 30;

/** A project's open and done work, its burndown and completions, and its recent focus time. */
export function ProjectMetricsPanel({ projectId, tasks }: { projectId: string; tasks: readonly Task[] }) {
  const [report, setReport] = useState<RangeReport | null | undefined>(undefined);

  useEffect(() => {
    let live = true;
    setReport(undefined);
    const now = new Date();
    api.getRangeReport(dayOffset(now, -(DAYS - 1)), dayOffset(now, 0)).then(
      (r) => live && setReport(r),
      () => live && setReport(null),
    );
    return () => {
      live = false;
    };
  }, [projectId]);

  const considered = useMemo(() => projectTopLevel(tasks, projectId), [tasks, projectId]);
  const figures = useMemo(() => projectFigures(considered), [considered]);
  const burn = useMemo(() => burndown(considered, DAYS), [considered]);
  const closed = useMemo(() => velocity(considered, DAYS), [considered]);
  const lastWeek = closed.slice(-7).reduce((s, d) => s + d.count, 0);
  const focusMinutes = report?.per_project_minutes.find(([id]) => id === projectId)?.[1] ?? 0;

  if (report === undefined) {
    return (
      <div className="grid grid-cols-4 gap-3" aria-busy="true">
        {Array.from({ length: 4 }, (_, i) => (
          <Skeleton key={i} className="h-20" />
        ))}
        <Skeleton className="col-span-4 h-40" />
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-4" data-testid="project-metrics">
      <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
        <StatTile label="Open" value={figures.open} />
        <StatTile label="Done" value={figures.done} />
        <StatTile label="Est. left" value={hoursMinutes(figures.estimateLeftMinutes)} large />
        <StatTile label="Logged total" value={hoursMinutesOfSeconds(figures.loggedSeconds)} large />
      </div>
      <section className="flex flex-col gap-2 rounded-2xl bg-bg-soft p-4 ring-soft">
        <h2 className="text-sm font-semibold">Burndown (last 30 days)</h2>
        <DayCountLine items={burn} color="var(--accent)" tooltip={(d, c) => `${d}: ${c} open`} testId="burndown" />
      </section>
      <section className="flex flex-col gap-2 rounded-2xl bg-bg-soft p-4 ring-soft">
        <h2 className="text-sm font-semibold">
          Completion velocity (last 30 days) <span className="font-normal text-text-faint">· {lastWeek} closed in last 7 days</span>
        </h2>
        <DayCountBars items={closed} color="var(--prio-p3)" zeroOpacity={0.15} tooltip={(d, c) => `${d}: ${c} done`} testId="velocity" />
      </section>
      <section className="flex items-baseline gap-2 rounded-2xl bg-bg-soft p-4 ring-soft" data-testid="project-focus">
        <h2 className="text-sm font-semibold">Focus time on this project</h2>
        <span className="text-lg font-semibold tabular-nums">{hoursMinutes(focusMinutes)}</span>
        <span className="text-xs text-text-faint">in the last 30 days</span>
      </section>
    </div>
  );
}
