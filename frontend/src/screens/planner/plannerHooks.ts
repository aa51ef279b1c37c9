import { isSameDay } from 'date-fns';
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type FocusEvent, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import type { Task } from '../../api/types';
import { useRovingList } from '../../components/ui/rovingList';
import { useProjectsStore } from '../../stores/projectsStore';
import { pruneStoredTimeBlocks, setTimeBlock, useTimeBlocks } from '../../stores/timeBlocksStore';
import { pushToast } from '../../stores/toastStore';
import { FIRST_HOUR, LAST_HOUR, placementPatch, plannerSlots, readPlannerTasks, unblockedTasks, weekDays, type PlannerSlot } from './plannerModel';
import { longDay } from '../../lib/localDates';

export const PICKER_LIST = 50;

/**
 * The week's open tasks and the hours they are blocked on: read again for each week and on a
 * retry; placing a task on an hour keeps the block and moves the task's day to it.
 */
export function usePlannerWeek(weekStart: Date) {
  const [open, setOpen] = useState<Task[]>([]);
  const [loading, setLoading] = useState(true);
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const [asked, setAsked] = useState(0);
  const blocks = useTimeBlocks();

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

  return { open, openById, unblocked, slots, loading, readFailure, retry: () => setAsked((n) => n + 1), place };
}

type Week = ReturnType<typeof usePlannerWeek>;

/**
 * By keyboard: a task of the side list is picked, an hour is chosen in the grid with the
 * arrows, and Enter places it there; what happens is said in the live line. A free hour chosen
 * with nothing picked asks which task (`askSlot`).
 */
export function usePlannerKeys(weekStart: Date, week: Pick<Week, 'slots' | 'openById' | 'place'>, askSlot: (key: string) => void) {
  const { slots, openById, place } = week;
  const [picked, setPicked] = useState<string | null>(null);
  const [said, setSaid] = useState('');
  const gridRef = useRef<HTMLDivElement | null>(null);
  const sideRef = useRef<HTMLDivElement | null>(null);
  const side = useRovingList({ listRef: sideRef, count: 0 });
  const [inGrid, setInGrid] = useState(false);
  const lastSlot = useRef<string | null>(null);
  const days = weekDays(weekStart);
  const now = new Date();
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
      setSaid(`Placed "${task.title}" on ${longDay(slot.day)} at ${slot.hour}:00.`);
      void place(slot.key, task.id);
    } else if (!slot.task) askSlot(slot.key);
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
  // The grid is one Tab stop: focus coming to it goes to the hour last left, else today's first free one.
  const gridProps = {
    ref: gridRef,
    tabIndex: inGrid ? -1 : 0,
    onFocus: (e: FocusEvent<HTMLDivElement>) => {
      setInGrid(true);
      const cell = (e.target as HTMLElement).closest<HTMLElement>('[data-slot]');
      if (cell) lastSlot.current = cell.dataset.slot ?? null;
      else if (e.target === e.currentTarget) enterGrid();
    },
    onBlur: (e: FocusEvent<HTMLDivElement>) => {
      if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setInGrid(false);
    },
    onMouseDown: (e: ReactMouseEvent<HTMLDivElement>) => {
      if (e.target === e.currentTarget) e.preventDefault();
    },
    onKeyDown: onGridKey,
  };
  return { picked, said, sideRef, sideListProps: side.listProps, pick, choose, gridProps };
}

/** A task dragged from the side list onto an hour, and the hour it is over. */
export function usePlannerDrag(place: (key: string, taskId: string) => Promise<void>) {
  const [dragged, setDragged] = useState<string | null>(null);
  const [overSlot, setOverSlot] = useState<string | null>(null);
  const start = (e: DragEvent<HTMLElement>, taskId: string) => {
    e.dataTransfer.setData('text/plain', taskId);
    e.dataTransfer.effectAllowed = 'move';
    setDragged(taskId);
  };
  const end = () => {
    setDragged(null);
    setOverSlot(null);
  };
  const drop = (e: DragEvent<HTMLElement>, key: string) => {
    e.preventDefault();
    const id = e.dataTransfer.getData('text/plain') || dragged;
    setDragged(null);
    setOverSlot(null);
    if (id) void place(key, id);
  };
  const enter = (key: string) => setOverSlot(key);
  const leave = (key: string) => setOverSlot((s) => (s === key ? null : s));
  return { overSlot, start, end, drop, enter, leave };
}
