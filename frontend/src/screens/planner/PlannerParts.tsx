import { format, isSameDay } from 'date-fns';
import { Zap, X } from 'lucide-react';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { ignored } from '../../api/ignored';
import type { Project, Task } from '../../api/types';
import { setTimeBlock } from '../../stores/timeBlocksStore';
import { useTimerStore } from '../../stores/timerStore';
import { Button } from '../../components/ui/Button';
import { Modal } from '../../components/ui/Dialog';
import { DialogFooter } from '../../components/ui/DialogFooter';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { Skeleton } from '../../components/ui/Skeleton';
import { weekDays, weekRangeText, type PlannerSlot } from './plannerModel';
import { PICKER_LIST, type usePlannerDrag, type usePlannerKeys } from './plannerHooks';
import { enterCompactMode } from '../../lib/compactMode';
import { isolate } from '../../lib/bidi';
import { longDay, shortWeekday } from '../../lib/localDates';

const SIDE_LIST = 30;
const TOOLTIP_DELAY_MS = 200;

/** A task in the side list: drag it onto an hour. */
export function PlannerTaskChip({
  task,
  project,
  draggable,
  onDragStart,
  onDragEnd,
  picked = false,
  onPick,
}: {
  task: Task;
  project: Project | undefined;
  draggable: boolean;
  onDragStart: (e: DragEvent<HTMLElement>) => void;
  onDragEnd: () => void;
  /** Picked by key, to be placed in a slot chosen in the grid. */
  picked?: boolean;
  onPick?: () => void;
}) {
  return (
    // The keyboard picks the task up from here (Enter or Space) and places it with the grid's keys;
    // the list tells how, once.
    <button
      type="button"
      tabIndex={-1}
      data-row-focus=""
      aria-pressed={picked}
      onClick={onPick}
      draggable={draggable}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      title={`${isolate(task.title)} - drag onto an hour slot`}
      className={cn(
        'flex cursor-grab items-center gap-2 rounded-lg bg-bg-soft px-2 py-1.5 text-left text-xs ring-soft hover:bg-bg-card active:cursor-grabbing',
        picked && 'ring-2 ring-accent',
      )}
      data-testid="planner-chip"
      data-task-id={task.id}
    >
      <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: project?.color ?? '#666' }} aria-hidden="true" />
      <span className="min-w-0 flex-1 truncate" dir="auto">{task.title}</span>
    </button>
  );
}

export function Slot({
  row,
  col,
  slot,
  project,
  over,
  onOver,
  onLeave,
  onDrop,
  onPick,
}: {
  row: number;
  col: number;
  slot: PlannerSlot;
  project: Project | undefined;
  over: boolean;
  onOver: () => void;
  onLeave: () => void;
  onDrop: (e: DragEvent<HTMLElement>) => void;
  onPick: () => void;
}) {
  return (
    <div
      className={cn('relative h-14 border-l border-t border-line p-0.5', over && 'bg-accent/10 ring-2 ring-inset ring-accent', !slot.task && 'cursor-pointer hover:bg-bg-soft')}
      data-testid="planner-slot"
      data-slot={slot.key}
      data-row={row}
      data-col={col}
      role="gridcell"
      tabIndex={-1}
      aria-label={`${longDay(slot.day)}, ${slot.hour}:00${slot.task ? `: ${slot.task.title}` : ', free'}`}
      onDragOver={(e) => {
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        if (!over) onOver();
      }}
      onDragLeave={onLeave}
      onDrop={onDrop}
      onClick={() => {
        if (!slot.task) onPick();
      }}
    >
      {slot.task && <BlockCard task={slot.task} project={project} slotKey={slot.key} />}
    </div>
  );
}

function BlockCard({ task, project, slotKey }: { task: Task; project: Project | undefined; slotKey: string }) {
  const [tip, setTip] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <div
      className="group relative flex h-full items-center gap-1 overflow-visible rounded-md border-l-[3px] bg-bg-card px-1.5 text-xs"
      style={{ borderLeftColor: project?.color ?? 'var(--accent)' }}
      data-testid="planner-block"
      data-task-id={task.id}
      onPointerEnter={() => {
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setTip(true), TOOLTIP_DELAY_MS);
      }}
      onPointerLeave={() => {
        clearTimeout(timer.current);
        setTip(false);
      }}
    >
      <span className="min-w-0 flex-1 truncate" dir="auto">{task.title}</span>
      <button
        type="button"
        tabIndex={-1}
        title="Start a Jolt on this task"
        aria-label="Jolt"
        onClick={(e) => {
          e.stopPropagation();
          useTimerStore.getState().start(task.id, 'count_up', task).catch(ignored('planner', 'no Jolt starts'));
          enterCompactMode().catch(ignored('planner', 'the window stays in its full layout'));
        }}
        className="flex h-5 w-5 shrink-0 items-center justify-center rounded text-accent hover:bg-accent/15"
      >
        <Zap className="h-3 w-3 fill-current" aria-hidden="true" />
      </button>
      <button
        type="button"
        tabIndex={-1}
        title="Remove from this slot"
        aria-label="Remove"
        onClick={(e) => {
          e.stopPropagation();
          setTimeBlock(slotKey, null);
        }}
        className="hidden h-5 w-5 shrink-0 items-center justify-center rounded text-text-faint hover:bg-bg-soft hover:text-text group-focus-within:flex group-hover:flex"
      >
        <X className="h-3 w-3" aria-hidden="true" />
      </button>
      {tip && (
        <div
          role="tooltip"
          className="pointer-events-none absolute bottom-full left-0 z-30 mb-1 w-56 rounded-lg border border-line bg-bg-card p-2 text-xs shadow-lg"
        >
          <div className="flex items-center gap-1.5 text-text-faint">
            <span className="h-2 w-2 rounded-full" style={{ backgroundColor: project?.color ?? 'var(--accent)' }} />
            <span className="truncate" dir="auto">{project?.name}</span>
            {task.estimated_minutes !== null && <span className="ml-auto">{task.estimated_minutes}m</span>}
          </div>
          <div className="mt-1 font-medium text-text" dir="auto">{task.title}</div>
          {task.notes && <div className="mt-1 line-clamp-6 whitespace-pre-line text-text-dim" dir="auto">{task.notes}</div>}
        </div>
      )}
    </div>
  );
}

type Keys = ReturnType<typeof usePlannerKeys>;
type Drag = ReturnType<typeof usePlannerDrag>;

/** The side list: the open tasks not on an hour yet, to drag or pick by key. */
export function PlannerSide({
  loading,
  readFailure,
  onRetry,
  open,
  unblocked,
  projects,
  keys,
  drag,
}: {
  loading: boolean;
  readFailure: string | null;
  onRetry: () => void;
  open: readonly Task[];
  unblocked: readonly Task[];
  projects: Record<string, Project>;
  keys: Keys;
  drag: Drag;
}) {
  return (
    <aside className="flex w-[200px] shrink-0 flex-col gap-1.5" data-testid="planner-side">
      <div className="text-xs font-medium text-text-faint">Unblocked tasks</div>
      {loading ? (
        Array.from({ length: 4 }, (_, i) => <Skeleton key={i} className="h-8" />)
      ) : readFailure !== null ? (
        <ReadFailed what="The open tasks" message={readFailure} onRetry={onRetry} className="p-3" />
      ) : unblocked.length === 0 ? (
        <p className="text-xs text-text-faint">{open.length === 0 ? 'No open tasks.' : 'All open tasks are blocked. Nice.'}</p>
      ) : (
        <div ref={keys.sideRef} role="list" aria-label="Unblocked tasks" aria-describedby="planner-pick-how" {...keys.sideListProps} className="flex min-h-0 flex-col gap-1.5 overflow-y-auto">
          {unblocked.slice(0, SIDE_LIST).map((t) => (
            <div key={t.id} role="listitem" aria-label={t.title} data-row="" className="flex flex-col">
              <PlannerTaskChip
                task={t}
                project={projects[t.project_id]}
                picked={keys.picked === t.id}
                onPick={() => keys.pick(t)}
                draggable
                onDragStart={(e) => drag.start(e, t.id)}
                onDragEnd={drag.end}
              />
            </div>
          ))}
        </div>
      )}
    </aside>
  );
}

/** The week's hours, a row an hour and a column a day. One Tab stop: the arrows go from hour to hour and day to day. */
export function PlannerGrid({
  weekStart,
  slots,
  projects,
  keys,
  drag,
}: {
  weekStart: Date;
  slots: readonly (readonly PlannerSlot[])[];
  projects: Record<string, Project>;
  keys: Keys;
  drag: Drag;
}) {
  const days = weekDays(weekStart);
  const now = new Date();
  return (
    <div
      {...keys.gridProps}
      role="grid"
      aria-label={`Week of ${weekRangeText(weekStart)}`}
      className="min-h-0 min-w-0 flex-1 overflow-y-auto rounded-xl border border-line"
      data-testid="planner-grid"
    >
      <div role="row" className="sticky top-0 z-10 grid grid-cols-[48px_repeat(7,minmax(0,1fr))] border-b border-line bg-bg-soft">
        <div role="columnheader">
          <span className="sr-only">Hour</span>
        </div>
        {days.map((d) => (
          <div
            key={d.toISOString()}
            role="columnheader"
            aria-label={longDay(d)}
            className={cn('flex flex-col items-center py-1.5 text-xs', isSameDay(d, now) ? 'text-accent' : 'text-text-dim')}
          >
            <span className="font-medium uppercase" aria-hidden="true">
              {shortWeekday(d)}
            </span>
            <span className="tabular-nums" aria-hidden="true">
              {format(d, 'd')}
            </span>
          </div>
        ))}
      </div>
      {slots.map((row, r) => (
        <div key={row[0].hour} role="row" className="grid grid-cols-[48px_repeat(7,minmax(0,1fr))]">
          <div role="rowheader" className="flex h-14 items-start justify-end pr-2 pt-1 text-[10px] tabular-nums text-text-faint">
            {row[0].hour}:00
          </div>
          {row.map((slot, c) => (
            <Slot
              key={slot.key}
              row={r}
              col={c}
              slot={slot}
              project={slot.task ? projects[slot.task.project_id] : undefined}
              over={drag.overSlot === slot.key}
              onOver={() => drag.enter(slot.key)}
              onLeave={() => drag.leave(slot.key)}
              onDrop={(e) => drag.drop(e, slot.key)}
              onPick={() => keys.choose(slot)}
            />
          ))}
        </div>
      ))}
    </div>
  );
}

/** Which task goes on the free hour chosen. */
export function SlotPicker({
  slotKey,
  onClose,
  readFailure,
  unblocked,
  projects,
  place,
}: {
  slotKey: string | null;
  onClose: () => void;
  readFailure: string | null;
  unblocked: readonly Task[];
  projects: Record<string, Project>;
  place: (key: string, taskId: string) => Promise<void>;
}) {
  return (
    <Modal open={slotKey !== null} onOpenChange={(o) => !o && onClose()} title="Pick a task for this slot" className="w-[360px]">
      <div className="flex max-h-[50vh] flex-col gap-1 overflow-y-auto" data-testid="planner-picker">
        {readFailure !== null ? (
          <p className="text-sm text-prio-p1">The open tasks could not be read: {readFailure}</p>
        ) : unblocked.length === 0 ? (
          <p className="text-sm text-text-faint">No open tasks.</p>
        ) : (
          unblocked.slice(0, PICKER_LIST).map((t) => (
            <button
              key={t.id}
              type="button"
              onClick={() => {
                const key = slotKey;
                onClose();
                if (key) void place(key, t.id);
              }}
              className="flex items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-accent/15"
            >
              <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: projects[t.project_id]?.color ?? '#666' }} />
              <span className="min-w-0 flex-1 truncate" dir="auto">{t.title}</span>
            </button>
          ))
        )}
      </div>
      <DialogFooter>
        <Button size="sm" variant="ghost" onClick={onClose}>
          Cancel
        </Button>
      </DialogFooter>
    </Modal>
  );
}
