import * as Menu from '@radix-ui/react-dropdown-menu';
import { useSortable } from '@dnd-kit/sortable';
import { sortableTransform } from './sortableStyle';
import {
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  ListTree,
  MoreHorizontal,
  NotebookPen,
  Plus,
} from 'lucide-react';
import { memo, useCallback, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { tomorrowLocal } from '../../lib/dates';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore, type ChildCountEntry } from '../../stores/tasksStore';
import { useArmedHover } from '../tasks/armedHover';
import { DeleteTaskDialog } from '../tasks/DeleteTaskDialog';
import { formatDeadline, formatMinutes, isPastInstant } from '../tasks/format';
import { priorityColorVar } from '../tasks/PriorityStripe';
import { addSubtask } from '../tasks/TaskParts';
import { sameTask } from '../../stores/taskListPatch';
import { ColorDot } from '../ui/ColorDot';
import { projectInitials } from '../compact/miniModel';
import { ignored } from '../../api/ignored';
import { inQuotes, priorityWords, taskActionNames } from '../../lib/spoken';

// A task as a card on a board: drag it anywhere, edit its estimate in place, open its sub-tasks,
// and act on it from the tools that show on hover. The project board and the all-projects board
// share it; only the project board passes column moves.

export interface ColumnMove {
  label: 'Move to previous' | 'Move to next';
  run: (task: Task) => void;
}

export interface BoardCardProps {
  task: Task;
  project: Project | undefined;
  childCount: ChildCountEntry | undefined;
  onOpen: (task: Task) => void;
  /** Cards of a Done column: faded, title struck through. */
  inDone?: boolean;
  movePrev?: ColumnMove;
  moveNext?: ColumnMove;
  /** The card's place in a virtual column, for measuring it. */
  index?: number;
  measureRef?: (el: Element | null) => void;
}

const ignore = (p: Promise<unknown>) => {
  p.catch(ignored('board', "the card stays as it was; the lists follow the back end's events"));
};

const stopEvent = (e: { stopPropagation: () => void }) => e.stopPropagation();

const TOOL =
  'flex h-6 w-6 items-center justify-center rounded-md text-text-faint hover:bg-bg-soft hover:text-text focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50';
const MENU_ITEM =
  'flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm text-text outline-none data-[highlighted]:bg-accent/15';
const MENU_CONTENT = 'z-50 min-w-[180px] rounded-lg border border-line bg-bg-soft p-1 shadow-xl animate-fade-in';

/** The project's initials on its colour at a fifth of its strength. */
export function InitialsBadge({ project }: { project: Project | undefined }) {
  if (!project) return null;
  return (
    <span
      title={project.name}
      dir="auto"
      data-testid="initials-badge"
      className="flex h-5 min-w-[20px] shrink-0 items-center justify-center rounded px-1 text-[10px] font-semibold"
      style={{ backgroundColor: `${project.color}33`, color: project.color }}
    >
      {projectInitials(project.name)}
    </span>
  );
}

/** A 14-px ring: a faint full circle with an arc for the done share, from the top. */
export function SubtaskRing({ done, total }: { done: number; total: number }) {
  const r = 6;
  const length = 2 * Math.PI * r;
  const share = total > 0 ? Math.min(1, done / total) : 0;
  return (
    <svg width={14} height={14} viewBox="0 0 14 14" aria-hidden="true" data-testid="subtask-ring">
      <circle cx={7} cy={7} r={r} fill="none" stroke="currentColor" strokeOpacity={0.2} strokeWidth={2} />
      <circle
        cx={7}
        cy={7}
        r={r}
        fill="none"
        stroke="#4F8EF7"
        strokeWidth={2}
        strokeDasharray={`${share * length} ${length}`}
        transform="rotate(-90 7 7)"
      />
    </svg>
  );
}

/** The estimate as text, or a field for it once clicked. */
function EstimateEditor({ task }: { task: Task }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const save = (value: string) => {
    const minutes = value.trim() === '' ? null : Math.max(0, Math.round(Number(value)));
    if (minutes !== null && !Number.isFinite(minutes)) return;
    ignore(useTasksStore.getState().update(task.id, { estimated_minutes: minutes }));
  };
  if (!editing) {
    return (
      <button
        type="button"
        tabIndex={-1}
        data-testid="card-estimate"
        aria-label={task.estimated_minutes === null ? `Add an estimate to ${inQuotes(task.title)}` : `Estimate of ${inQuotes(task.title)}: ${formatMinutes(task.estimated_minutes)}`}
        onClick={(e) => {
          e.stopPropagation();
          setText(task.estimated_minutes === null ? '' : String(task.estimated_minutes));
          setEditing(true);
        }}
        className="rounded px-1 font-mono text-[11px] tabular-nums text-text-faint hover:bg-bg-soft hover:text-text"
      >
        {task.estimated_minutes === null ? '+ EST' : formatMinutes(task.estimated_minutes)}
      </button>
    );
  }
  return (
    <input
      tabIndex={-1}
      autoFocus
      type="number"
      min={0}
      placeholder="min"
      aria-label="Estimate in minutes"
      value={text}
      onClick={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
          save(text);
          setEditing(false);
        } else if (e.key === 'Escape') {
          setText('');
          setEditing(false);
        }
      }}
      onBlur={() => {
        if (!editing) return;
        if (text.trim() !== '') save(text);
        setEditing(false);
      }}
      className="h-6 w-16 rounded bg-bg-card px-1 text-[11px] text-text outline-none focus:ring-1 focus:ring-accent"
    />
  );
}

function SubtaskList({ parent }: { parent: Task }) {
  const children = useTasksStore((s) => s.childrenByParent[parent.id]);
  const [text, setText] = useState('');
  const add = async () => {
    const title = text.trim();
    if (!title) return;
    setText('');
    await addSubtask(parent, title);
  };
  return (
    <div className="mt-2 flex flex-col gap-1 animate-fade-in" data-testid="card-subtasks" onClick={(e) => e.stopPropagation()}>
      {(children ?? []).map((c) => {
        const done = c.status === 'done';
        return (
          <div key={c.id} className="flex items-center gap-2 text-xs">
            <button
              type="button"
              tabIndex={-1}
              aria-label={taskActionNames(c.title).done(done)}
              onClick={() => ignore(useTasksStore.getState().complete(c.id).then(() => useTasksStore.getState().loadChildren(parent.id)))}
              className={cn(
                'flex h-4 w-4 shrink-0 items-center justify-center rounded-full border',
                done ? 'border-prio-p3 bg-prio-p3 text-bg' : 'border-text-faint hover:border-accent',
              )}
            >
              {done && <Check className="h-2.5 w-2.5" strokeWidth={3} aria-hidden="true" />}
            </button>
            <span className={cn('min-w-0 truncate', done && 'text-text-faint line-through')}>{c.title}</span>
          </div>
        );
      })}
      <input
        tabIndex={-1}
        dir="auto"
        aria-label={`Add a sub-task to ${parent.title}`}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onPointerDown={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') {
            e.preventDefault();
            ignore(add());
          }
        }}
        placeholder="Add subtask…"
        className="h-7 rounded-md border border-dashed border-line bg-transparent px-2 text-xs text-text outline-none placeholder:text-text-faint focus:border-accent"
      />
    </div>
  );
}

function CardMenu({ task, projects, onOpen, onDelete, onOpenChange }: {
  task: Task;
  projects: Project[];
  onOpen: (task: Task) => void;
  onDelete: () => void;
  onOpenChange: (open: boolean) => void;
}) {
  const store = () => useTasksStore.getState();
  return (
    <Menu.Root modal={false} onOpenChange={onOpenChange}>
      <Menu.Trigger asChild>
        <button type="button" tabIndex={-1} aria-label={taskActionNames(task.title).more} className={TOOL}>
          <MoreHorizontal className="h-3.5 w-3.5" aria-hidden="true" />
        </button>
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content align="end" sideOffset={4} className={MENU_CONTENT} onClick={(e) => e.stopPropagation()}>
          <Menu.Item className={MENU_ITEM} onSelect={() => onOpen(task)}>
            Schedule
          </Menu.Item>
          <Menu.Item className={MENU_ITEM} onSelect={() => ignore(store().update(task.id, { scheduled_for_date: null }))}>
            Snooze
          </Menu.Item>
          <Menu.Item className={MENU_ITEM} onSelect={() => ignore(store().update(task.id, { scheduled_for_date: tomorrowLocal() }))}>
            Snooze to tomorrow
          </Menu.Item>
          <Menu.Sub>
            <Menu.SubTrigger className={MENU_ITEM}>
              Change list
              <span className="ml-auto text-text-faint">›</span>
            </Menu.SubTrigger>
            <Menu.Portal>
              <Menu.SubContent className={cn(MENU_CONTENT, 'max-h-72 overflow-y-auto')} sideOffset={4}>
                {projects.map((p) => (
                  <Menu.Item
                    key={p.id}
                    className={MENU_ITEM}
                    onSelect={() => {
                      if (p.id !== task.project_id) ignore(store().update(task.id, { project_id: p.id }));
                    }}
                  >
                    <ColorDot color={p.color} size={8} />
                    <span className="min-w-0 flex-1 truncate" dir="auto">{p.name}</span>
                    {p.id === task.project_id && <Check className="h-3.5 w-3.5 text-accent" aria-hidden="true" />}
                  </Menu.Item>
                ))}
              </Menu.SubContent>
            </Menu.Portal>
          </Menu.Sub>
          <Menu.Item className={MENU_ITEM} onSelect={() => ignore(api.duplicateTask(task.id))}>
            Duplicate
          </Menu.Item>
          <Menu.Separator className="my-1 h-px bg-line" />
          <Menu.Item className={cn(MENU_ITEM, 'text-prio-p1')} onSelect={onDelete}>
            Delete
          </Menu.Item>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

// Its tooltip is its name, which says which card it acts on.
function ToolButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" tabIndex={-1} title={label} className={TOOL} onClick={onClick}>
      {children}
    </button>
  );
}

const SIZE_UNWATCHED = { disabled: true };

interface CardBodyProps {
  task: Task;
  project: Project | undefined;
  childCount: ChildCountEntry | undefined;
  onOpen: (task: Task) => void;
  inDone: boolean;
  movePrev?: ColumnMove;
  moveNext?: ColumnMove;
  armed: boolean;
}

// What a card shows inside its sortable frame. A drag draws every sortable frame again at each
// change of the drop target; this part only when its own props change.
const CardBody = memo(function CardBody({ task, project, childCount, onOpen, inDone, movePrev, moveNext, armed }: CardBodyProps) {
  const projects = useProjectsStore((s) => s.projects);
  const [menuOpen, setMenuOpen] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const total = childCount?.total ?? 0;
  const done = childCount?.done ?? 0;
  const pastDeadline = isPastInstant(task.deadline_at);
  const toggleExpanded = () => {
    if (!expanded) ignore(useTasksStore.getState().loadChildren(task.id));
    setExpanded(!expanded);
  };

  return (
    <>
      <span aria-hidden="true" className="absolute inset-y-0 left-0 w-0.5" style={{ backgroundColor: priorityColorVar(task.priority) }} />
      {/* The stripe's colour, in words: the card's description. */}
      <span id={`${task.id}-card-priority`} className="sr-only">
        {priorityWords(task.priority)}
      </span>

      {armed && (
        <div
          className={cn(
            'absolute right-1.5 top-1.5 z-10 flex items-center gap-0.5 rounded-lg bg-bg-card/95 p-0.5 opacity-0 shadow-sm transition-opacity group-hover:opacity-100 group-focus-within:opacity-100',
            menuOpen && 'opacity-100',
          )}
          onClick={stopEvent}
          onPointerDown={stopEvent}
          data-testid="card-tools"
        >
          <ToolButton label={taskActionNames(task.title).subtasks(expanded)} onClick={toggleExpanded}>
            <ListTree className="h-3.5 w-3.5" aria-hidden="true" />
          </ToolButton>
          <ToolButton label={`Edit the notes of ${inQuotes(task.title)}`} onClick={() => onOpen(task)}>
            <NotebookPen className="h-3.5 w-3.5" aria-hidden="true" />
          </ToolButton>
          {movePrev && (
            <ToolButton label={`${movePrev.label}: ${inQuotes(task.title)}`} onClick={() => movePrev.run(task)}>
              <ChevronLeft className="h-3.5 w-3.5" aria-hidden="true" />
            </ToolButton>
          )}
          {moveNext && (
            <ToolButton label={`${moveNext.label}: ${inQuotes(task.title)}`} onClick={() => moveNext.run(task)}>
              <ChevronRight className="h-3.5 w-3.5" aria-hidden="true" />
            </ToolButton>
          )}
          <CardMenu task={task} projects={projects} onOpen={onOpen} onDelete={() => setConfirmDelete(true)} onOpenChange={setMenuOpen} />
        </div>
      )}

      <div className="flex items-start gap-2">
        <span
          className={cn('min-w-0 flex-1 text-sm leading-snug text-text [overflow-wrap:anywhere]', inDone && 'text-text-dim line-through')}
          data-testid="card-title"
          dir="auto"
        >
          {task.title}
        </span>
        <InitialsBadge project={project} />
      </div>

      <div className="mt-1.5 flex items-center gap-2 text-[11px] text-text-faint" onClick={(e) => e.stopPropagation()}>
        <EstimateEditor task={task} />
        {task.deadline_at && (
          <span className={cn('truncate', pastDeadline && 'text-prio-p1')} data-testid="card-deadline">
            {formatDeadline(task.deadline_at)}
          </span>
        )}
      </div>

      {total > 0 && (
        <div className="mt-2 flex items-center gap-1.5 text-[11px] text-text-faint" onClick={(e) => e.stopPropagation()}>
          <SubtaskRing done={done} total={total} />
          <span data-testid="card-subtask-count">
            {done}/{total} Subtasks
          </span>
          <button type="button" tabIndex={-1} title={`Add a sub-task to ${inQuotes(task.title)}`} className={TOOL} onClick={() => onOpen(task)}>
            <Plus className="h-3 w-3" aria-hidden="true" />
          </button>
          <div className="flex-1" />
          <button
            type="button"
            tabIndex={-1}
            aria-label={expanded ? `Hide the sub-tasks of ${inQuotes(task.title)}` : `Show the sub-tasks of ${inQuotes(task.title)}`}
            className={TOOL}
            onClick={toggleExpanded}
          >
            {expanded ? <ChevronUp className="h-3.5 w-3.5" aria-hidden="true" /> : <ChevronDown className="h-3.5 w-3.5" aria-hidden="true" />}
          </button>
        </div>
      )}

      {expanded && <SubtaskList parent={task} />}

      {confirmDelete && (
        // The dialog is portalled, but its events still bubble here through the React tree.
        <div className="contents" onClick={stopEvent} onPointerDown={stopEvent} onKeyDown={stopEvent}>
          <DeleteTaskDialog
            title={task.title}
            open
            onOpenChange={setConfirmDelete}
            onDelete={() => ignore(useTasksStore.getState().remove(task.id))}
          />
        </div>
      )}
    </>
  );
});

function BoardCardView({ task, project, childCount, onOpen, inDone = false, movePrev, moveNext, index, measureRef }: BoardCardProps) {
  // A card keeps its size while a drag goes on: no watch on its size each time a drag starts.
  const { listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id: task.id,
    resizeObserverConfig: SIZE_UNWATCHED,
  });
  // Tools and menus mount once the pointer first reaches the card.
  const { armed, handlers: hover } = useArmedHover(task.id);

  const ref = useCallback(
    (el: HTMLDivElement | null) => {
      setNodeRef(el);
      // Only the card itself picks up by key, not a field or button inside it.
      setActivatorNodeRef(el);
      measureRef?.(el);
    },
    [setNodeRef, setActivatorNodeRef, measureRef],
  );
  const style: CSSProperties = {
    transform: sortableTransform(transform),
    transition,
    opacity: isDragging ? 0.15 : inDone ? 0.6 : undefined,
  };

  return (
    <div
      ref={ref}
      data-index={index}
      style={style}
      {...listeners}
      // A card of its column's list, named by its title; its buttons are heard on their own.
      role="listitem"
      tabIndex={-1}
      aria-label={task.title}
      aria-describedby={`${task.id}-card-priority`}
      data-row=""
      data-row-focus=""
      data-testid="board-card"
      data-task-id={task.id}
      data-title={task.title}
      {...hover}
      onClick={() => onOpen(task)}
      onKeyDown={(e: KeyboardEvent<HTMLDivElement>) => {
        listeners?.onKeyDown?.(e);
        if (e.key === 'Enter' && e.target === e.currentTarget && !e.defaultPrevented) onOpen(task);
      }}
      className={cn(
        'group relative cursor-pointer overflow-hidden rounded-xl bg-bg-card py-2.5 pl-3.5 pr-2.5 text-left ring-soft transition-shadow',
        'hover:-translate-y-0.5 hover:shadow-lg focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50',
      )}
    >
      <CardBody
        task={task}
        project={project}
        childCount={childCount}
        onOpen={onOpen}
        inDone={inDone}
        movePrev={movePrev}
        moveNext={moveNext}
        armed={armed}
      />
    </div>
  );
}

const sameCount = (a?: ChildCountEntry, b?: ChildCountEntry) =>
  a === b || (!!a && !!b && a.total === b.total && a.done === b.done);

// A reload brings new task objects; a card draws again only when what it shows changed.
export const BoardCard = memo(
  BoardCardView,
  (a, b) =>
    sameTask(a.task, b.task) &&
    sameCount(a.childCount, b.childCount) &&
    a.project === b.project &&
    a.onOpen === b.onOpen &&
    a.inDone === b.inDone &&
    a.movePrev === b.movePrev &&
    a.moveNext === b.moveNext &&
    a.index === b.index &&
    a.measureRef === b.measureRef,
);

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
