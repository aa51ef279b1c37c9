import * as Popover from '@radix-ui/react-popover';
import { Check, ChevronDown, ChevronRight, Pencil, Plus } from 'lucide-react';
import { useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { formatMinutes } from '../tasks/format';
import { ColorDot } from '../ui/ColorDot';
import { PopoverPanel } from '../ui/PopoverPanel';
import { PRIORITY_DOT_CLASSES, projectInitials } from './miniModel';
import { inQuotes, taskActionNames } from '../../lib/spoken';

export const MENU_ITEM_CLASS =
  'flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-bg-card focus-visible:bg-bg-card focus-visible:outline-none';

export interface MiniTaskRowProps {
  task: Task;
  project: Project | undefined;
  onClick: () => void;
  onComplete: () => void;
  onEdit?: () => void;
  counts?: { total: number; done: number };
  expanded: boolean;
  onToggleExpand: () => void;
  indent?: boolean;
}

/** One pending task: a click switches the Jolt to it; its priority dot marks it done. */
export function MiniTaskRow({
  task,
  project,
  onClick,
  onComplete,
  onEdit,
  counts,
  expanded,
  onToggleExpand,
  indent = false,
}: MiniTaskRowProps) {
  const hasChildren = counts !== undefined && counts.total > 0;
  return (
    <div
      data-testid="mini-task-row"
      className={cn(
        'group flex h-9 items-center gap-2 rounded-lg bg-bg-soft px-2 text-sm hover:bg-bg-card',
        indent && 'ml-5',
      )}
    >
      {hasChildren && (
        <button
          type="button"
          aria-label={taskActionNames(task.title).subtasks(expanded)}
          onClick={onToggleExpand}
          className="flex h-5 w-5 shrink-0 items-center justify-center rounded text-text-faint hover:text-text"
        >
          {expanded ? <ChevronDown className="h-3.5 w-3.5" /> : <ChevronRight className="h-3.5 w-3.5" />}
        </button>
      )}
      <button
        type="button"
        title={taskActionNames(task.title).done(false)}
        onClick={onComplete}
        className={cn(
          'h-3.5 w-3.5 shrink-0 rounded-full border border-line hover:ring-2 hover:ring-accent/40',
          PRIORITY_DOT_CLASSES[task.priority],
        )}
      />
      <button type="button" title="Switch to this task" onClick={onClick} className="min-w-0 flex-1 truncate text-left" dir="auto">
        {task.title}
        {counts && counts.total > 0 && (
          <span className="ml-1.5 text-xs text-text-faint">
            {counts.done}/{counts.total}
          </span>
        )}
      </button>
      {onEdit && (
        <button
          type="button"
          title={`Edit ${inQuotes(task.title)}`}
          onClick={onEdit}
          className="hidden h-6 w-6 shrink-0 items-center justify-center rounded text-text-faint hover:text-text group-focus-within:flex group-hover:flex"
        >
          <Pencil className="h-3.5 w-3.5" />
        </button>
      )}
      <span className="shrink-0 text-xs tabular-nums text-text-faint">
        {task.estimated_minutes ? formatMinutes(task.estimated_minutes) : ''}
      </span>
      {project && <ColorDot color={project.color} size={6} />}
    </div>
  );
}

/** A finished task of the list, struck through with its time spent. */
export function MiniDoneRow({ task, project }: { task: Task; project: Project | undefined }) {
  const minutes = Math.round(task.actual_seconds / 60);
  return (
    <div data-testid="mini-done-row" role="listitem" aria-label={task.title} className="flex h-8 items-center gap-2 px-2 text-sm opacity-50">
      <span className={cn('h-2 w-2 shrink-0 rounded-full', PRIORITY_DOT_CLASSES[task.priority])} />
      <span className="min-w-0 flex-1 truncate line-through" dir="auto">{task.title}</span>
      {minutes > 0 && <span className="shrink-0 text-xs tabular-nums">{minutes}m</span>}
      {project && <ColorDot color={project.color} size={6} />}
    </div>
  );
}

/** Chooses between today's tasks (none chosen) and one project's. */
export function MiniProjectPicker({ value, onChange }: { value: string | null; onChange: (id: string | null) => void }) {
  const projects = useProjectsStore((s) => s.projects);
  const chosen = projects.find((p) => p.id === value);
  const [open, setOpen] = useState(false);
  const pick = (id: string | null) => {
    onChange(id);
    setOpen(false);
  };
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger
        aria-label="Choose project"
        className="flex h-7 items-center gap-1 rounded-md px-1.5 text-xs font-semibold hover:bg-bg-card"
      >
        {chosen ? (
          <span
            className="flex h-5 min-w-5 items-center justify-center rounded px-1"
            style={{ backgroundColor: `${chosen.color}33`, color: chosen.color }}
          >
            {projectInitials(chosen.name)}
          </span>
        ) : (
          <span className="px-1 text-text-dim">All</span>
        )}
        <ChevronDown className="h-3.5 w-3.5 text-text-faint" aria-hidden="true" />
      </Popover.Trigger>
      <PopoverPanel align="start" inset="menu" label="Choose project" className="min-w-[180px]">
        <button type="button" className={MENU_ITEM_CLASS} onClick={() => pick(null)}>
          <span className="flex-1">All projects</span>
          {value === null && <Check className="h-3.5 w-3.5 text-accent" />}
        </button>
        <div className="my-1 h-px bg-line" role="separator" />
        {projects.map((p) => (
          <button key={p.id} type="button" className={MENU_ITEM_CLASS} onClick={() => pick(p.id)}>
            <ColorDot color={p.color} size={8} />
            <span className="min-w-0 flex-1 truncate" dir="auto">{p.name}</span>
            {p.id === value && <Check className="h-3.5 w-3.5 text-accent" />}
          </button>
        ))}
      </PopoverPanel>
    </Popover.Root>
  );
}

/** A one-line task form filing into the first project on the given day. */
export function MiniAddTask({ date }: { date: string }) {
  const projects = useProjectsStore((s) => s.projects);
  const [text, setText] = useState('');
  if (projects.length === 0) {
    return (
      <div className="rounded-lg border border-dashed border-line px-3 py-2 text-center text-xs text-text-faint">
        No projects yet
      </div>
    );
  }
  const submit = () => {
    const title = text.trim();
    if (title === '') return;
    useTasksStore
      .getState()
      .create({ project_id: projects[0].id, title, scheduled_for_date: date })
      .then(
        () => setText(''),
        () => {},
      );
  };
  return (
    <div className="flex h-9 items-center gap-2 rounded-lg border border-dashed border-line px-2 text-sm">
      <Plus className="h-4 w-4 shrink-0 text-text-faint" aria-hidden="true" />
      <input
        dir="auto"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') submit();
        }}
        placeholder="Add a task..."
        className="min-w-0 flex-1 bg-transparent text-text outline-none placeholder:text-text-faint"
      />
    </div>
  );
}
