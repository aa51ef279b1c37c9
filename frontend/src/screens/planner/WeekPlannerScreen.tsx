import { addDays, format, isSameDay, startOfWeek } from 'date-fns';
import { CalendarRange, ChevronLeft, ChevronRight, X, Zap } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { Button } from '../../components/ui/Button';
import { Modal } from '../../components/ui/Dialog';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { Skeleton } from '../../components/ui/Skeleton';
import { useProjectsStore } from '../../stores/projectsStore';
import { pruneStoredTimeBlocks, setTimeBlock, useTimeBlocks } from '../../stores/timeBlocksStore';
import { useTimerStore } from '../../stores/timerStore';
import { pushToast } from '../../stores/toastStore';
import { FIRST_HOUR, LAST_HOUR, placementPatch, plannerSlots, readPlannerTasks, unblockedTasks, weekDays, weekRangeText, type PlannerSlot } from './plannerModel';
import { useRovingList } from '../../components/ui/rovingList';
import { ignored } from '../../api/ignored';
import { DialogFooter } from '../../components/ui/DialogFooter';

const SIDE_LIST = 30;
const PICKER_LIST = 50;
const TOOLTIP_DELAY_MS = 200;

const thisMonday = () => startOfWeek(new Date(), { weekStartsOn: 1 });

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
    // The keyboard picks the task up from here (Enter or Space) and places it with the grid's keys.
    <button
      type="button"
      tabIndex={-1}
      data-row-focus=""
      aria-pressed={picked}
      aria-describedby="planner-pick-how"
      onClick={onPick}
      draggable={draggable}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      title={`${task.title} - drag onto an hour slot`}
      className={cn(
        'flex cursor-grab items-center gap-2 rounded-lg bg-bg-soft px-2 py-1.5 text-left text-xs ring-soft hover:bg-bg-card active:cursor-grabbing',
        picked && 'ring-2 ring-accent',
      )}
      data-testid="planner-chip"
      data-task-id={task.id}
    >
      <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: project?.color ?? '#666' }} aria-hidden="true" />
      <span className="min-w-0 flex-1 truncate">{task.title}</span>
    </button>
  );
}

/** The user's open tasks laid out on the week's hours. */
export function WeekPlannerScreen() {
  const [weekStart, setWeekStart] = useState(thisMonday);
  const [open, setOpen] = useState<Task[]>([]);
  const [loading, setLoading] = useState(true);
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const [asked, setAsked] = useState(0);
  const [pickerSlot, setPickerSlot] = useState<string | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const [overSlot, setOverSlot] = useState<string | null>(null);
  const blocks = useTimeBlocks();
  const projects = useProjectsStore((s) => s.byId);

  useEffect(() => {
    const store = useProjectsStore.getState();
    store.ensureLoaded().catch(ignored('planner', 'the week shows without project names until they load'));
    pruneStoredTimeBlocks();
  }, []);

  const blocksRef = useRef(blocks);
  blocksRef.current = blocks;
  useEffect(() => {
    let live = true;
    setLoading(true);
    readPlannerTasks(blocksRef.current, PICKER_LIST)
      .then(
        (tasks) => {
          if (!live) return;
          setOpen(tasks);
          setReadFailure(null);
        },
        (e: unknown) => live && setReadFailure(errorMessage(e)),
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [weekStart, asked]);

  const openRef = useRef(open);
  openRef.current = open;
  const openById = useMemo(() => new Map(open.map((t) => [t.id, t])), [open]);
  const unblocked = useMemo(() => unblockedTasks(open, blocks), [open, blocks]);
  const slots = useMemo(() => plannerSlots(weekStart, blocks, openById), [weekStart, blocks, openById]);
  const days = weekDays(weekStart);
  const now = new Date();

  const place = useCallback(async (key: string, taskId: string) => {
    setTimeBlock(key, taskId);
    const task = openRef.current.find((t) => t.id === taskId);
    const patch = placementPatch(task, key);
    if (Object.keys(patch).length === 0) return;
    try {
      const updated = await api.updateTask(taskId, patch);
      setOpen((list) => list.map((t) => (t.id === taskId ? updated : t)));
    } catch (e) {
      pushToast('Schedule failed', errorMessage(e));
    }
  }, []);

  // By keyboard: a task of the side list is picked, an hour is chosen in the grid with the
  // arrows, and Enter places it there; what happens is said in the live line.
  const [picked, setPicked] = useState<string | null>(null);
  const [said, setSaid] = useState('');
  const gridRef = useRef<HTMLDivElement | null>(null);
  const sideRef = useRef<HTMLDivElement | null>(null);
  const side = useRovingList({ listRef: sideRef, count: 0 });
  const [inGrid, setInGrid] = useState(false);
  const lastSlot = useRef<string | null>(null);
  const slotAt = (key: string | null) => (key ? gridRef.current?.querySelector<HTMLElement>(`[data-slot="${key}"]`) : null) ?? null;
  const firstSlot = () => {
    const day = Math.max(0, days.findIndex((d) => isSameDay(d, now)));
    const hour = Math.min(Math.max(now.getHours(), FIRST_HOUR), LAST_HOUR) - FIRST_HOUR;
    const free = slots.slice(hour).find((row) => !row[day].task) ?? slots[hour];
    return free[day].key;
  };
  const enterGrid = () => {
    const kept = slotAt(lastSlot.current);
    (kept ?? slotAt(firstSlot()))?.focus();
  };
  const pick = (task: Task) => {
    setPicked(task.id);
    setSaid(`Picked "${task.title}". Choose an hour with the arrow keys and press Enter; Escape puts it back.`);
    enterGrid();
  };
  /** A slot chosen by Enter or a click: the picked task goes there, else an empty one asks which. */
  const choose = (slot: PlannerSlot) => {
    const task = picked ? openById.get(picked) : undefined;
    if (task) {
      setPicked(null);
      setSaid(`Placed "${task.title}" on ${format(slot.day, 'EEEE d MMMM')} at ${slot.hour}:00.`);
      void place(slot.key, task.id);
    } else if (!slot.task) setPickerSlot(slot.key);
  };
  const onGridKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const cell = (e.target as HTMLElement).closest<HTMLElement>('[data-slot]');
    if (!cell || e.altKey || e.ctrlKey || e.metaKey) return;
    const row = Number(cell.dataset.row);
    const col = Number(cell.dataset.col);
    if (e.key === 'Tab') {
      // Tab goes through the block's buttons before it leaves the grid.
      const stops = [cell, ...cell.querySelectorAll<HTMLElement>('button')];
      const next = stops[stops.indexOf(e.target as HTMLElement) + (e.shiftKey ? -1 : 1)];
      if (next) {
        e.preventDefault();
        next.focus();
      }
      return;
    }
    if (e.target !== cell || e.shiftKey) return;
    const moves: Record<string, [number, number]> = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
    const step = moves[e.key];
    const to =
      step !== undefined ? slots[row + step[0]]?.[col + step[1]] : e.key === 'Home' ? slots[row][0] : e.key === 'End' ? slots[row][6] : undefined;
    if (to) {
      e.preventDefault();
      slotAt(to.key)?.focus();
      return;
    }
    const slot = slots[row]?.[col];
    if (!slot) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      choose(slot);
    } else if (e.key === 'Escape' && picked) {
      e.preventDefault();
      const task = openById.get(picked);
      setPicked(null);
      setSaid(task ? `"${task.title}" was put back.` : '');
      [...(sideRef.current?.querySelectorAll<HTMLElement>('[data-task-id]') ?? [])].find((el) => el.dataset.taskId === picked)?.focus();
    }
  };

  const onDrop = (e: DragEvent<HTMLElement>, key: string) => {
    e.preventDefault();
    const id = e.dataTransfer.getData('text/plain') || dragged;
    setDragged(null);
    setOverSlot(null);
    if (id) void place(key, id);
  };

  return (
    <div className="flex h-full min-h-[560px] flex-col gap-4 px-6 py-5" data-screen="planner">
      <header className="flex items-end justify-between gap-4">
        <div>
          <div className="text-xs font-medium uppercase tracking-wide text-text-faint">Plan</div>
          <div className="flex items-center gap-2">
            <CalendarRange className="h-5 w-5 text-accent" aria-hidden="true" />
            <h1 className="text-2xl font-semibold tracking-tight">Week planner</h1>
            <TutorialButton tutorialKey="planner" autoOpen={false} />
          </div>
          <div className="text-sm text-text-dim" data-testid="planner-range">
            {weekRangeText(weekStart)}
          </div>
          <p id="planner-pick-how" hidden>
            Enter picks the task; then choose an hour in the week with the arrow keys and press Enter.
          </p>
          <p role="status" className="min-h-4 text-xs text-text-dim" data-testid="planner-said">
            {said}
          </p>
        </div>
        <div className="flex items-center gap-1">
          <Button size="sm" variant="ghost" iconOnly title="Previous week" aria-label="Previous week" onClick={() => setWeekStart((w) => addDays(w, -7))}>
            <ChevronLeft className="h-4 w-4" />
          </Button>
          <Button size="sm" variant="secondary" onClick={() => setWeekStart(thisMonday())}>
            This week
          </Button>
          <Button size="sm" variant="ghost" iconOnly title="Next week" aria-label="Next week" onClick={() => setWeekStart((w) => addDays(w, 7))}>
            <ChevronRight className="h-4 w-4" />
          </Button>
        </div>
      </header>

      <div className="flex min-h-0 flex-1 gap-4">
        <aside className="flex w-[200px] shrink-0 flex-col gap-1.5" data-testid="planner-side">
          <div className="text-xs font-medium text-text-faint">Unblocked tasks</div>
          {loading ? (
            Array.from({ length: 4 }, (_, i) => <Skeleton key={i} className="h-8" />)
          ) : readFailure !== null ? (
            <ReadFailed what="The open tasks" message={readFailure} onRetry={() => setAsked((n) => n + 1)} className="p-3" />
          ) : unblocked.length === 0 ? (
            <p className="text-xs text-text-faint">{open.length === 0 ? 'No open tasks.' : 'All open tasks are blocked. Nice.'}</p>
          ) : (
            <div ref={sideRef} role="list" aria-label="Unblocked tasks" {...side.listProps} className="flex min-h-0 flex-col gap-1.5 overflow-y-auto">
              {unblocked.slice(0, SIDE_LIST).map((t) => (
                <div key={t.id} role="listitem" data-row="" className="flex flex-col">
                  <PlannerTaskChip
                    task={t}
                    project={projects[t.project_id]}
                    picked={picked === t.id}
                    onPick={() => pick(t)}
                    draggable
                    onDragStart={(e) => {
                      e.dataTransfer.setData('text/plain', t.id);
                      e.dataTransfer.effectAllowed = 'move';
                      setDragged(t.id);
                    }}
                    onDragEnd={() => {
                      setDragged(null);
                      setOverSlot(null);
                    }}
                  />
                </div>
              ))}
            </div>
          )}
        </aside>

        {/* One Tab stop: the arrows go from hour to hour and day to day. */}
        <div
          ref={gridRef}
          role="grid"
          aria-label={`Week of ${weekRangeText(weekStart)}`}
          tabIndex={inGrid ? -1 : 0}
          onFocus={(e) => {
            setInGrid(true);
            const cell = (e.target as HTMLElement).closest<HTMLElement>('[data-slot]');
            if (cell) lastSlot.current = cell.dataset.slot ?? null;
            else if (e.target === e.currentTarget) enterGrid();
          }}
          onBlur={(e) => {
            if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setInGrid(false);
          }}
          onMouseDown={(e) => {
            if (e.target === e.currentTarget) e.preventDefault();
          }}
          onKeyDown={onGridKey}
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
                aria-label={format(d, 'EEEE d MMMM')}
                className={cn('flex flex-col items-center py-1.5 text-xs', isSameDay(d, now) ? 'text-accent' : 'text-text-dim')}
              >
                <span className="font-medium uppercase" aria-hidden="true">
                  {format(d, 'EEE')}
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
                  over={overSlot === slot.key}
                  onOver={() => setOverSlot(slot.key)}
                  onLeave={() => setOverSlot((s) => (s === slot.key ? null : s))}
                  onDrop={(e) => onDrop(e, slot.key)}
                  onPick={() => choose(slot)}
                />
              ))}
            </div>
          ))}
        </div>
      </div>

      <Modal open={pickerSlot !== null} onOpenChange={(o) => !o && setPickerSlot(null)} title="Pick a task for this slot" className="w-[360px]">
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
                  const key = pickerSlot;
                  setPickerSlot(null);
                  if (key) void place(key, t.id);
                }}
                className="flex items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-accent/15"
              >
                <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: projects[t.project_id]?.color ?? '#666' }} />
                <span className="min-w-0 flex-1 truncate">{t.title}</span>
              </button>
            ))
          )}
        </div>
        <DialogFooter>
          <Button size="sm" variant="ghost" onClick={() => setPickerSlot(null)}>
            Cancel
          </Button>
        </DialogFooter>
      </Modal>
    </div>
  );
}

function Slot({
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
      aria-label={`${format(slot.day, 'EEEE d MMMM')}, ${slot.hour}:00${slot.task ? `: ${slot.task.title}` : ', free'}`}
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
      <span className="min-w-0 flex-1 truncate">{task.title}</span>
      <button
        type="button"
        tabIndex={-1}
        title="Start a Jolt on this task"
        aria-label="Jolt"
        onClick={(e) => {
          e.stopPropagation();
          useTimerStore.getState().start(task.id, 'count_up', task).catch(ignored('planner', 'no Jolt starts'));
          api.enterCompactMode().catch(ignored('planner', 'the window stays in its full layout'));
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
            <span className="truncate">{project?.name}</span>
            {task.estimated_minutes !== null && <span className="ml-auto">{task.estimated_minutes}m</span>}
          </div>
          <div className="mt-1 font-medium text-text">{task.title}</div>
          {task.notes && <div className="mt-1 line-clamp-6 whitespace-pre-line text-text-dim">{task.notes}</div>}
        </div>
      )}
    </div>
  );
}
