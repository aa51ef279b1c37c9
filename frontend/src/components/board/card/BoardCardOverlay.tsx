import type { Project, Task } from '../../../api/types';
import { priorityColorVar } from '../../tasks/PriorityStripe';
import { InitialsBadge } from './InitialsBadge';

/** The card under the pointer while it is dragged. */
export function BoardCardOverlay({ task, project }: { task: Task; project: Project | undefined }) {
  return (
    <div
      className="relative w-[18rem] overflow-hidden rounded-xl bg-bg-card py-2.5 pl-3.5 pr-2.5 shadow-2xl ring-1 ring-accent/40"
      style={{ transform: 'scale(1.04) rotate(2deg)', transition: 'transform 180ms cubic-bezier(0.2,0.8,0.2,1)' }}
      data-testid="card-overlay"
    >
      <span aria-hidden="true" className="absolute inset-y-0 left-0 w-0.5" style={{ backgroundColor: priorityColorVar(task.priority) }} />
      <div className="flex items-start gap-2">
        <span className="min-w-0 flex-1 text-sm leading-snug text-text" dir="auto">{task.title}</span>
        <InitialsBadge project={project} />
      </div>
      {task.estimated_minutes !== null && (
        <div className="mt-1.5 font-mono text-[11px] text-text-faint">{task.estimated_minutes}min</div>
      )}
    </div>
  );
}
