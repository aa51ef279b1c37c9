import * as Menu from '@radix-ui/react-dropdown-menu';
import * as Tooltip from '@radix-ui/react-tooltip';
import { Check, ChevronDown, ChevronRight } from 'lucide-react';
import { forwardRef, memo, useRef, type HTMLAttributes, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { tomorrowLocal } from '../../lib/dates';
import { sameTask } from '../../stores/taskListPatch';
import { useTasksStore, type ChildCountEntry } from '../../stores/tasksStore';
import { ColorDot } from '../ui/ColorDot';
import { useArmedHover } from './armedHover';
import { formatDeadline, formatMinutes, isPastInstant } from './format';
import { taskHashtags } from './hashtags';
import { PriorityStripe } from './PriorityStripe';
import { openSnooze, SnoozePopover } from './SnoozePopover';
import { useRowMenuFocus } from '../ui/focusReturn';
import { ignored } from '../../api/ignored';
import { priorityWords, taskActionNames } from '../../lib/spoken';

export type SelectionMode = 'inactive' | 'shown' | 'selected';

export interface KeyDragProps {
  ref: (el: HTMLElement | null) => void;
  onKeyDown?: (e: ReactKeyboardEvent<HTMLElement>) => void;
}

export interface TaskRowProps {
  task: Task;
  project?: Project | null;
  onToggleDone: (task: Task) => void;
  onClick: (task: Task) => void;
  /** Pointer drag listeners for the handle; without them the row has no handle. */
  dragHandleProps?: HTMLAttributes<HTMLElement>;
  /** What the title button takes to be picked up by key: its ref and key listener. */
  keyDrag?: KeyDragProps;
  className?: string;
  childCount?: ChildCountEntry | null;
  expanded?: boolean;
  onToggleExpand?: (task: Task) => void;
  selectionMode?: SelectionMode;
  onToggleSelect?: (task: Task) => void;
}

const NOTES_PREVIEW = 200;

export function notesPreview(notes: string): string {
  return notes.length > NOTES_PREVIEW ? `${notes.slice(0, NOTES_PREVIEW)}…` : notes;
}

const ignore = (p: Promise<unknown>) => {
  p.catch(ignored('tasks', "the row stays as it was; the lists follow the back end's events"));
};

/** One task as a one-line card: done circle, title and facts, pin and menu. */
function TaskRowView({
  task,
  project,
  onToggleDone,
  onClick,
  dragHandleProps,
  keyDrag,
  className,
  childCount,
  expanded = false,
  onToggleExpand,
  selectionMode = 'inactive',
  onToggleSelect,
}: TaskRowProps) {
  // The menu and tooltip mount once the pointer (or focus) first reaches the row.
  const { armed, handlers: hover } = useArmedHover(task.id);
  const done = task.status === 'done';
  const pinned = task.pinned === 1;
  const pastDeadline = !done && isPastInstant(task.deadline_at);
  const tags = taskHashtags(task).slice(0, 4);
  const total = childCount?.total ?? 0;
  const names = taskActionNames(task.title);

  const clickTitle = (e: MouseEvent) => {
    if (e.shiftKey && onToggleSelect) onToggleSelect(task);
    else onClick(task);
  };

  return (
    <div
      role="listitem"
      aria-label={task.title}
      data-row=""
      data-testid="task-row"
      data-task-id={task.id}
      data-title={task.title}
      {...hover}
      className={cn(
        'group relative flex min-h-[52px] items-center gap-2 rounded-xl bg-bg-soft py-1.5 pl-1.5 pr-3 ring-soft transition-colors hover:bg-bg-card',
        done && 'opacity-50',
        selectionMode === 'selected' && 'bg-accent/10 ring-1 ring-accent/40',
        className,
      )}
    >
      {selectionMode !== 'inactive' && (
        <button
          type="button"
          tabIndex={-1}
          aria-label={names.select(selectionMode === 'selected')}
          onClick={() => onToggleSelect?.(task)}
          className={cn(
            'flex h-4 w-4 shrink-0 items-center justify-center rounded border',
            selectionMode === 'selected' ? 'border-accent bg-accent text-on-accent' : 'border-line hover:border-accent',
          )}
        >
          {selectionMode === 'selected' && <Check className="h-3 w-3" aria-hidden="true" />}
        </button>
      )}

      {/* The toggle's slot is kept on every row of a list so that done circles line up. */}
      {(total > 0 || onToggleExpand) && (
        <span className="flex h-5 w-5 shrink-0 items-center justify-center">
          {total > 0 && (
            <button
              type="button"
              tabIndex={-1}
              aria-label={names.subtasks(expanded)}
              onClick={() => onToggleExpand?.(task)}
              className="flex h-5 w-5 items-center justify-center rounded text-text-faint hover:bg-bg-soft hover:text-text"
            >
              {expanded ? <ChevronDown className="h-4 w-4" aria-hidden="true" /> : <ChevronRight className="h-4 w-4" aria-hidden="true" />}
            </button>
          )}
        </span>
      )}

      <button
        type="button"
        tabIndex={-1}
        aria-label={names.done(done)}
        onClick={() => onToggleDone(task)}
        className={cn(
          'flex h-5 w-5 shrink-0 items-center justify-center rounded-full border-2 transition-colors',
          done ? 'border-prio-p3 bg-prio-p3 text-bg' : 'border-text-faint hover:border-accent',
        )}
      >
        {done && <Check className="h-3 w-3" strokeWidth={3} aria-hidden="true" />}
      </button>

      {/* The pointer's handle; the keyboard picks the row up from its title (Space). */}
      {dragHandleProps && (
        <span
          {...dragHandleProps}
          aria-hidden="true"
          data-testid="drag-handle"
          className="flex h-6 w-3 shrink-0 cursor-grab touch-none select-none items-center justify-center text-xs leading-none tracking-[-0.2em] text-text-faint opacity-0 transition-opacity group-hover:opacity-100 active:cursor-grabbing"
        >
          ⋮⋮
        </span>
      )}

      {/* Named by the title alone; what follows it on the row is its description. */}
      <button
        type="button"
        tabIndex={-1}
        data-row-focus=""
        ref={keyDrag?.ref}
        onKeyDown={keyDrag?.onKeyDown}
        aria-label={task.title}
        aria-describedby={`${task.id}-marks ${task.id}-facts`}
        onClick={clickTitle}
        className="flex min-w-0 flex-1 flex-col items-start gap-0.5 text-left"
      >
        <span className="flex w-full min-w-0 items-center gap-1.5">
          {project && <ColorDot color={project.color} size={8} />}
          <span className={cn('min-w-0 truncate text-sm text-text', done && 'line-through text-text-dim')} data-testid="task-title" dir="auto">
            {task.title}
          </span>
          <span id={`${task.id}-marks`} className="contents">
            {total > 0 && (
              <>
                <span className="shrink-0 text-[11px] tabular-nums text-text-faint" data-testid="child-count" aria-hidden="true">
                  {childCount?.done ?? 0}/{total}
                </span>
                <span className="sr-only">{`${childCount?.done ?? 0} of ${total} sub-tasks done`}</span>
              </>
            )}
            {task.recurring_rule_id && <span role="img" className="row-icon row-icon-repeat h-3 w-3 text-text-faint" aria-label="Repeats" />}
            {pastDeadline && <span role="img" className="row-icon row-icon-alarm h-3.5 w-3.5 text-prio-p1" aria-label="Past deadline" />}
            {task.notes && <NotesIcon notes={task.notes} rich={armed} />}
          </span>
        </span>
        <span id={`${task.id}-facts`} className="flex w-full min-w-0 items-center gap-2 text-[11px] text-text-faint">
          {/* The stripe's colour, in words. */}
          <span className="sr-only">{`${priorityWords(task.priority)},`}</span>
          {project && <span className="truncate" dir="auto">{project.name}</span>}
          {task.estimated_minutes !== null && (
            <span className="flex shrink-0 items-center gap-0.5">
              <span className="row-icon row-icon-clock h-3 w-3" aria-hidden="true" />
              {formatMinutes(task.estimated_minutes)}
            </span>
          )}
          {task.deadline_at && (
            <span className={cn('shrink-0', pastDeadline && 'text-prio-p1')}>{formatDeadline(task.deadline_at)}</span>
          )}
          {tags.map((tag) => (
            <span key={tag} className="shrink-0 rounded bg-accent/10 px-1 text-accent">
              #{tag}
            </span>
          ))}
        </span>
      </button>

      <button
        type="button"
        tabIndex={-1}
        title={names.pin(pinned)}
        onClick={() => ignore(api.pinTask(task.id, !pinned))}
        className={cn(
          'flex h-7 w-7 shrink-0 items-center justify-center rounded-md hover:bg-bg-soft',
          pinned ? 'text-accent' : 'text-text-faint opacity-0 focus-visible:opacity-100 group-focus-within:opacity-100 group-hover:opacity-100',
        )}
      >
        <span className={cn('row-icon h-3.5 w-3.5', pinned ? 'row-icon-pin-filled' : 'row-icon-pin')} aria-hidden="true" />
      </button>

      {armed ? <RowMenu task={task} /> : <MoreButton aria-label={names.more} />}

      <SnoozePopover taskId={task.id} />
      <PriorityStripe priority={task.priority} />
    </div>
  );
}

/**
 * A row's look without its controls and icons, for rows that come on screen many at a time:
 * the same size and text in the same places, at a fraction of the cost. It is replaced by the
 * full row a moment later.
 */
export const LightTaskRow = memo(function LightTaskRow({
  task,
  project,
  index,
  measureRef,
  selectionMode = 'inactive',
}: {
  task: Task;
  project?: Project | null;
  index: number;
  measureRef?: (el: HTMLDivElement | null) => void;
  selectionMode?: SelectionMode;
}) {
  const done = task.status === 'done';
  const tags = taskHashtags(task).slice(0, 4);
  return (
    <div
      ref={measureRef}
      data-index={index}
      data-task-id={task.id}
      role="listitem"
      aria-label={task.title}
      data-testid="task-row-light"
      className={cn(
        'relative flex min-h-[52px] items-center gap-2 rounded-xl bg-bg-soft py-1.5 pl-1.5 pr-3 ring-soft',
        done && 'opacity-50',
        selectionMode === 'selected' && 'bg-accent/10 ring-1 ring-accent/40',
      )}
    >
      {/* The full row's slots: selection box, sub-task toggle, done circle, drag handle. */}
      {selectionMode !== 'inactive' && <span className="h-4 w-4 shrink-0" />}
      <span className="h-5 w-5 shrink-0" />
      <span className={cn('h-5 w-5 shrink-0 rounded-full border-2', done ? 'border-prio-p3 bg-prio-p3' : 'border-text-faint')} />
      <span className="w-3 shrink-0" />
      <span className="flex min-w-0 flex-1 flex-col gap-0.5">
        <span className="flex w-full min-w-0 items-center gap-1.5">
          {project && <ColorDot color={project.color} size={8} />}
          <span className={cn('min-w-0 truncate text-sm text-text', done && 'line-through text-text-dim')} dir="auto">{task.title}</span>
        </span>
        <span className="flex w-full min-w-0 items-center gap-2 overflow-hidden whitespace-nowrap text-[11px] text-text-faint">
          {project && <span className="truncate" dir="auto">{project.name}</span>}
          {/* Icons are left out; their places are kept. */}
          {task.estimated_minutes !== null && <span className="shrink-0 pl-3.5">{formatMinutes(task.estimated_minutes)}</span>}
          {task.deadline_at && <span className="shrink-0">{formatDeadline(task.deadline_at)}</span>}
          {tags.map((tag) => (
            <span key={tag} className="shrink-0 px-1 text-accent">
              #{tag}
            </span>
          ))}
        </span>
      </span>
      {/* Pin and menu buttons. */}
      <span className="w-16 shrink-0" />
      <PriorityStripe priority={task.priority} />
    </div>
  );
});

const MoreButton = forwardRef<HTMLButtonElement, HTMLAttributes<HTMLButtonElement>>(function MoreButton(props, ref) {
  return (
    <button
      ref={ref}
      type="button"
      tabIndex={-1}
      {...props}
      className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-text-faint opacity-0 hover:bg-bg-soft hover:text-text focus-visible:opacity-100 group-focus-within:opacity-100 group-hover:opacity-100 data-[state=open]:opacity-100"
    >
      <span className="row-icon row-icon-more h-4 w-4" aria-hidden="true" />
    </button>
  );
});

const ITEM =
  'flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm text-text outline-none data-[highlighted]:bg-accent/15';

function RowMenu({ task }: { task: Task }) {
  const pinned = task.pinned === 1;
  const tasks = () => useTasksStore.getState();
  const snoozeNext = useRef(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const back = useRowMenuFocus(trigger);
  return (
    <Menu.Root modal={false}>
      <Menu.Trigger asChild>
        <MoreButton ref={trigger} aria-label={taskActionNames(task.title).more} />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          align="end"
          sideOffset={4}
          onClick={(e) => e.stopPropagation()}
          // The snooze popover opens once the menu has closed, and keeps the focus: handing it
          // back to the menu button would count as a focus outside the popover and close it.
          onCloseAutoFocus={(e) => {
            if (!snoozeNext.current) return back.onCloseAutoFocus(e);
            snoozeNext.current = false;
            e.preventDefault();
            openSnooze(task.id);
          }}
          className="z-50 min-w-[160px] rounded-lg border border-line bg-bg-soft p-1 shadow-xl animate-fade-in"
        >
          <Menu.Item className={ITEM} onSelect={() => (snoozeNext.current = true)}>
            Snooze…
          </Menu.Item>
          <Menu.Item className={ITEM} onSelect={back.choice(() => ignore(tasks().update(task.id, { scheduled_for_date: tomorrowLocal() })))}>
            Tomorrow
          </Menu.Item>
          <Menu.Item className={ITEM} onSelect={back.choice(() => ignore(api.pinTask(task.id, !pinned)))}>
            {pinned ? 'Unpin' : 'Pin to top'}
          </Menu.Item>
          <Menu.Item className={ITEM} onSelect={back.choice(() => ignore(api.duplicateTask(task.id)))}>
            Duplicate
          </Menu.Item>
          <Menu.Separator className="my-1 h-px bg-line" />
          <Menu.Item className={cn(ITEM, 'text-prio-p1')} onSelect={back.choice(() => ignore(tasks().remove(task.id)))}>
            Delete
          </Menu.Item>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

function NotesIcon({ notes, rich }: { notes: string; rich: boolean }) {
  const icon = <span role="img" className="row-icon row-icon-notes h-3 w-3 text-text-faint" aria-label="Has notes" />;
  if (!rich) return icon;
  return (
    <Tooltip.Provider delayDuration={250}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <span className="flex shrink-0">{icon}</span>
        </Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content
            side="bottom"
            sideOffset={6}
            className="z-50 max-w-xs whitespace-pre-wrap break-words rounded-lg border border-line bg-bg-card px-2.5 py-1.5 text-xs text-text shadow-lg"
          >
            {notesPreview(notes)}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}

const sameCount = (a?: ChildCountEntry | null, b?: ChildCountEntry | null) =>
  a === b || (!!a && !!b && a.total === b.total && a.done === b.done) || ((a?.total ?? 0) === 0 && (b?.total ?? 0) === 0);

// Every reload brings new task objects; a row draws again only when what it shows changed.
function rowPropsEqual(a: TaskRowProps, b: TaskRowProps): boolean {
  for (const key of Object.keys({ ...a, ...b }) as (keyof TaskRowProps)[]) {
    if (key === 'task') {
      if (!sameTask(a.task, b.task)) return false;
    } else if (key === 'childCount') {
      if (!sameCount(a.childCount, b.childCount)) return false;
    } else if (a[key] !== b[key]) return false;
  }
  return true;
}

export const TaskRow = memo(TaskRowView, rowPropsEqual);
