import { motion, useReducedMotionConfig } from 'framer-motion';
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';

const EASE = [0.2, 0.8, 0.2, 1] as const;

/** A rounded card with an upper-case faint title line; "warn" tints it amber. */
export function ReviewCard({
  title,
  icon: Icon,
  subtitle,
  tone,
  children,
  className,
}: {
  title: string;
  icon: LucideIcon;
  subtitle?: string;
  tone?: 'warn';
  children: ReactNode;
  className?: string;
}) {
  return (
    <section
      className={cn('flex flex-col gap-3 rounded-2xl bg-bg-soft p-4 ring-soft', tone === 'warn' && 'bg-prio-p2/10 ring-1 ring-prio-p2/30', className)}
      data-testid="review-card"
      data-title={title}
    >
      <h2 className="flex items-center gap-1.5 text-[11px] font-medium uppercase tracking-wide text-text-faint">
        <Icon className={cn('h-3.5 w-3.5', tone === 'warn' && 'text-prio-p2')} aria-hidden="true" />
        <span>{title}</span>
        {subtitle && <span className="normal-case tracking-normal">· {subtitle}</span>}
      </h2>
      {children}
    </section>
  );
}

export function InlineStat({ label, value }: { label: string; value: ReactNode }) {
  return (
    <span className="inline-flex items-baseline gap-1.5 pr-4">
      <span className="text-2xl font-semibold tabular-nums">{value}</span>
      <span className="text-xs text-text-faint">{label}</span>
    </span>
  );
}

/**
 * An upper-case faint label over a number. With `index` it is one of a row that fades in one
 * after another (the range's five figures); without, it is drawn at rest in its first frame, as
 * it is under the desktop's reduced motion.
 */
export function StatTile({
  label,
  value,
  tone,
  large,
  index,
}: {
  label: string;
  value: ReactNode;
  tone?: 'warn';
  large?: boolean;
  index?: number;
}) {
  const still = useReducedMotionConfig() === true || index === undefined;
  return (
    <motion.div
      initial={still ? false : { opacity: 0, y: 8 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.22, delay: (index ?? 0) * 0.05, ease: EASE }}
      className={cn('flex flex-col gap-1 rounded-2xl bg-bg-soft p-4 ring-soft', tone === 'warn' && 'bg-prio-p2/10 ring-1 ring-prio-p2/30')}
      data-testid="stat-tile"
      data-label={label}
    >
      <span className="text-[11px] font-medium uppercase tracking-wide text-text-faint">{label}</span>
      <span className={cn('font-semibold tabular-nums', large ? 'text-xl' : 'text-2xl', tone === 'warn' && 'text-prio-p2')} data-testid="stat-value">
        {value}
      </span>
    </motion.div>
  );
}

/** One task in a review card: project dot, title, a P1/P2 badge, and a faint note at the end. */
export function ReviewTaskLine({
  task,
  project,
  done,
  meta,
  action,
}: {
  task: Task;
  project: Project | undefined;
  done?: boolean;
  meta?: string;
  action?: ReactNode;
}) {
  return (
    <div className="group flex min-h-[26px] items-center gap-2 text-sm" data-testid="review-line">
      <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: project?.color ?? '#666' }} aria-hidden="true" />
      <span className={cn('min-w-0 flex-1 truncate', done && 'text-text-faint line-through')}>{task.title}</span>
      {task.priority === 1 && <span className="rounded bg-prio-p1/15 px-1 text-[10px] font-semibold text-prio-p1">P1</span>}
      {task.priority === 2 && <span className="rounded bg-prio-p2/15 px-1 text-[10px] font-semibold text-prio-p2">P2</span>}
      {meta && <span className="shrink-0 text-xs text-text-faint">{meta}</span>}
      {action}
    </div>
  );
}

/** "+3 more" under a cut list. */
export function MoreLine({ hidden }: { hidden: number }) {
  if (hidden <= 0) return null;
  return <div className="text-xs text-text-faint">+{hidden} more</div>;
}
