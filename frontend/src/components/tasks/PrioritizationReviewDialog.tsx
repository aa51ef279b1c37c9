import { Check, Clock, Sparkles, X } from 'lucide-react';
import { useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { PrioritizationItem, PrioritizationResult, Project, Task } from '../../api/types';
import { Button } from '../ui/Button';
import { ColorDot } from '../ui/ColorDot';
import { Modal } from '../ui/Dialog';
import { DialogFooter } from '../ui/DialogFooter';

export interface PlanCard {
  /** 1-based place in the plan sorted by position; items not shown keep their number. */
  number: number;
  item: PrioritizationItem;
  task: Task;
}

/** The plan's items by position, numbered; an item whose task is not current is left out. */
export function planCards(result: PrioritizationResult, tasksById: Record<string, Task>): PlanCard[] {
  const sorted = [...result.items].sort((a, b) => a.position - b.position);
  const cards: PlanCard[] = [];
  sorted.forEach((item, i) => {
    const task = tasksById[item.task_id];
    if (task) cards.push({ number: i + 1, item, task });
  });
  return cards;
}

const BADGE: Record<number, string> = { 1: 'bg-prio-p1/15 text-prio-p1', 2: 'bg-prio-p2/15 text-prio-p2' };

/** The AI's proposed order of the day, shown before anything changes. */
export function PrioritizationReviewDialog({
  result,
  tasksById,
  projectsById,
  onCancel,
  onApply,
}: {
  result: PrioritizationResult;
  tasksById: Record<string, Task>;
  projectsById: Record<string, Project>;
  onCancel: () => void;
  /** Sends every item of the plan, those not shown too. */
  onApply: () => Promise<void>;
}) {
  const [applying, setApplying] = useState(false);
  const cards = planCards(result, tasksById);
  const apply = async () => {
    setApplying(true);
    try {
      await onApply();
    } finally {
      setApplying(false);
    }
  };
  return (
    <Modal
      open
      onOpenChange={(open) => !open && onCancel()}
      title="AI prioritization"
      hideTitle
      className="flex max-h-[80vh] w-[640px] flex-col"
    >
      <div data-testid="plan-review" className="flex min-h-0 flex-1 flex-col">
        <div className="mb-3 flex items-center gap-2">
          <Sparkles className="h-4 w-4 text-accent" aria-hidden="true" />
          <span className="flex-1 text-base font-semibold">AI prioritization</span>
          <button type="button" aria-label="Close" onClick={onCancel} className="rounded-md p-1 text-text-dim hover:bg-bg-card hover:text-text">
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
        {result.summary && <p className="mb-3 text-sm text-text-dim">{result.summary}</p>}
        <ol className="-mx-1 flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-1">
          {cards.map(({ number, item, task }) => {
            const project = projectsById[task.project_id];
            return (
              <li key={`${number}-${item.task_id}`} data-testid="plan-card" className="flex gap-3 rounded-xl bg-bg-card p-3">
                <span className="w-5 shrink-0 text-right text-sm font-semibold text-text-faint">{number}</span>
                <div className="min-w-0 flex-1">
                  <div className="truncate text-sm font-medium" dir="auto">{task.title}</div>
                  <div className="mt-1 flex flex-wrap items-center gap-2 text-xs text-text-dim">
                    {project && (
                      <span className="flex items-center gap-1">
                        <ColorDot color={project.color} />
                        {project.name}
                      </span>
                    )}
                    <span className={cn('rounded px-1.5 py-0.5 font-medium', BADGE[item.priority] ?? 'bg-bg-soft text-text-dim')}>
                      P{item.priority}
                    </span>
                    {item.time_slot && (
                      <span className="flex items-center gap-1">
                        <Clock className="h-3 w-3" aria-hidden="true" />
                        {item.time_slot}
                      </span>
                    )}
                  </div>
                  {item.reason && <p className="mt-1 text-xs italic text-text-faint">{item.reason}</p>}
                </div>
              </li>
            );
          })}
        </ol>
        <DialogFooter>
          <Button variant="ghost" onClick={onCancel}>
            Cancel
          </Button>
          <Button variant="primary" disabled={applying} onClick={() => void apply()}>
            <Check className="h-4 w-4" aria-hidden="true" />
            Apply plan
          </Button>
        </DialogFooter>
      </div>
    </Modal>
  );
}
