import { useDraggable } from '@dnd-kit/core';
import { useSortable } from '@dnd-kit/sortable';
import { sortableTransform } from '../../components/board/sortableStyle';
import { MoreHorizontal } from 'lucide-react';
import { memo } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { formatHoursMinutes } from '../../components/tasks/format';
import { pendingLabel, projectInitials, SHOWN_TASKS } from './dashboardModel';

export interface ProjectCardProps {
  project: Project;
  /** The project's first pending tasks, by position. */
  tasks: Task[] | undefined;
  /** How many pending tasks the project has in all. */
  pendingCount: number;
  onOpen: (projectId: string) => void;
  onOptions: (project: Project) => void;
  archived: boolean;
  onRestore: (project: Project) => void;
  draggable: boolean;
}

function ProjectCardView({ project, tasks = [], pendingCount, onOpen, onOptions, archived, onRestore, draggable }: ProjectCardProps) {
  const { listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging, isOver, active } = useSortable({
    id: `proj:${project.id}`,
    disabled: !draggable,
  });
  const badgeBg = `${project.color}${archived ? '1A' : '33'}`;
  const badgeText = archived ? `${project.color}AA` : project.color;
  const overByOther = isOver && active !== null && active.id !== `proj:${project.id}`;

  return (
    <div
      ref={(el) => {
        setNodeRef(el);
        // Only the card itself picks up by key, not a button or task inside it.
        setActivatorNodeRef(el);
      }}
      style={{ transform: sortableTransform(transform), transition, opacity: isDragging ? 0.5 : undefined }}
      {...listeners}
      // A card of the projects' list, named by the project; its buttons are heard on their own.
      role="listitem"
      tabIndex={-1}
      aria-label={project.name}
      // What is pending; how to move the cards is the grid's description, told once.
      aria-describedby={`${project.id}-pending`}
      data-row=""
      data-row-focus=""
      data-testid="project-card"
      data-project-id={project.id}
      data-row-id={project.id}
      onClick={() => onOpen(project.id)}
      onKeyDown={(e) => {
        listeners?.onKeyDown?.(e);
        if (e.key === 'Enter' && e.target === e.currentTarget && !e.defaultPrevented) onOpen(project.id);
      }}
      className={cn(
        'group flex min-h-[220px] cursor-pointer flex-col gap-3 rounded-2xl bg-bg-soft p-4 text-left ring-soft transition-shadow hover:bg-bg-card/60',
        overByOther && 'ring-2 ring-accent',
      )}
    >
      <div className="flex items-center gap-3">
        <span
          className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg text-sm font-semibold"
          style={{ backgroundColor: badgeBg, color: badgeText }}
          aria-hidden="true"
        >
          {projectInitials(project.name)}
        </span>
        <span className="min-w-0 flex-1 break-words font-medium" data-testid="project-name" dir="auto">
          {project.name}
        </span>
        <button
          type="button"
          tabIndex={-1}
          aria-label={`Options of ${project.name}`}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            onOptions(project);
          }}
          className="flex h-7 w-7 items-center justify-center rounded-md text-text-faint hover:bg-bg-card hover:text-text"
        >
          <MoreHorizontal className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>

      {tasks.length === 0 ? (
        <p className="flex-1 text-sm text-text-faint">No pending tasks</p>
      ) : (
        <ol className="flex flex-1 flex-col gap-1">
          {tasks.slice(0, SHOWN_TASKS).map((t, i) => (
            <TaskEntry key={t.id} task={t} index={i + 1} draggable={draggable} />
          ))}
        </ol>
      )}

      <div className="flex items-center justify-between text-xs text-text-faint">
        <span id={`${project.id}-pending`} data-testid="pending-count">{pendingLabel(Math.max(pendingCount, tasks.length))}</span>
        {archived && (
          <button
            type="button"
            tabIndex={-1}
            onPointerDown={(e) => e.stopPropagation()}
            onClick={(e) => {
              e.stopPropagation();
              onRestore(project);
            }}
            className="rounded-md px-2 py-1 font-medium text-accent hover:bg-accent/10"
          >
            Restore
          </button>
        )}
      </div>
    </div>
  );
}

function TaskEntry({ task, index, draggable }: { task: Task; index: number; draggable: boolean }) {
  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({ id: `task:${task.id}`, disabled: !draggable });
  return (
    <li
      ref={setNodeRef}
      {...attributes}
      {...listeners}
      // Reached with Tab from its card; Space picks it up to move it onto another project.
      tabIndex={-1}
      aria-describedby={undefined}
      data-testid="project-task"
      data-task-id={task.id}
      className={cn('flex items-center gap-2 rounded-lg px-2 py-1 text-sm hover:bg-bg-card', isDragging && 'opacity-40')}
    >
      <span className="w-4 shrink-0 text-xs tabular-nums text-text-faint">{index}</span>
      <span className="min-w-0 flex-1 truncate" dir="auto">{task.title}</span>
      <span className="shrink-0 font-mono text-[11px] tabular-nums text-text-faint">{formatHoursMinutes(task.estimated_minutes)}</span>
    </li>
  );
}

export const ProjectCard = memo(ProjectCardView);
