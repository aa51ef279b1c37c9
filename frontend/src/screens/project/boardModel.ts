import { addDays, startOfDay, startOfWeek } from 'date-fns';
import type { Task, TaskPatch } from '../../api/types';
import { formatMinutes } from '../../components/tasks/format';
import { localDay, mondayOfWeek, parseDay } from '../../lib/dates';
import { anchorIn, commitDrop, moveItem, type ReorderPort, type Side } from '../today/reorder';
import { ignored } from '../../api/ignored';
import { sameOrNext } from '../../lib/sameOrNext';

// The project board: four columns by status and scheduled day. Moving a card between columns
// rewrites the task's day or status; its place inside a column is its place in its day list.

export type BoardColumnKey = 'backlog' | 'week' | 'today' | 'done';

export interface BoardColumnDef {
  key: BoardColumnKey;
  label: string;
  next: BoardColumnKey | null;
  prev: BoardColumnKey | null;
}

export const BOARD_COLUMNS: readonly BoardColumnDef[] = [
  { key: 'backlog', label: 'Backlog', next: 'week', prev: null },
  { key: 'week', label: 'This Week', next: 'today', prev: 'backlog' },
  { key: 'today', label: 'Today', next: 'done', prev: 'week' },
  { key: 'done', label: 'Done', next: null, prev: 'today' },
];

export const COLUMN_KEYS: readonly BoardColumnKey[] = BOARD_COLUMNS.map((c) => c.key);

export const columnDef = (key: BoardColumnKey): BoardColumnDef => BOARD_COLUMNS.find((c) => c.key === key)!;

/** Drop target id of a column's card area. */
export const columnTargetId = (key: BoardColumnKey) => `col:${key}`;

export function columnOfTargetId(id: string): BoardColumnKey | null {
  if (!id.startsWith('col:')) return null;
  const key = id.slice(4) as BoardColumnKey;
  return COLUMN_KEYS.includes(key) ? key : null;
}

/** The column a task belongs in: done by status, the rest by scheduled day. */
export function boardColumnOf(task: Task, now: Date = new Date()): BoardColumnKey {
  if (task.status === 'done') return 'done';
  const day = parseDay(task.scheduled_for_date);
  if (!day) return 'backlog';
  const today = startOfDay(now);
  if (day.getTime() === today.getTime()) return 'today';
  const monday = startOfWeek(now, { weekStartsOn: 1 });
  const nextMonday = addDays(monday, 7);
  return day >= monday && day < nextMonday ? 'week' : 'backlog';
}

export type Board = Record<BoardColumnKey, Task[]>;

/** The store's top-level, unarchived tasks by column, each column by position. */
export function buildBoard(tasks: readonly Task[], now: Date = new Date()): Board {
  const board: Board = { backlog: [], week: [], today: [], done: [] };
  for (const t of tasks) {
    if (t.status === 'archived' || t.parent_task_id !== null) continue;
    board[boardColumnOf(t, now)].push(t);
  }
  for (const key of COLUMN_KEYS) board[key].sort((a, b) => a.position - b.position);
  return board;
}

/**
 * `next` with each column that holds the same cards as in `prev` (the same objects, in the same
 * order) replaced by that column of `prev`, and `prev` itself when no column changed: the
 * columns are compared by identity, and a change to one card draws only the columns it touches.
 */
export function reuseColumns(prev: Board, next: Board): Board {
  const out = { ...next };
  let same = true;
  for (const key of COLUMN_KEYS) {
    out[key] = sameOrNext(prev[key], next[key]);
    if (out[key] !== prev[key]) same = false;
  }
  return same ? prev : out;
}

/** The day a card moved into a column gets; undefined where the column keeps the day. */
export function columnDay(key: BoardColumnKey, now: Date = new Date()): string | null | undefined {
  if (key === 'today') return localDay(now);
  if (key === 'week') return mondayOfWeek(now);
  if (key === 'backlog') return null;
  return undefined;
}

/** The change a move from one column to another makes; empty when the column stays. */
export function columnPatch(from: BoardColumnKey, to: BoardColumnKey, now: Date = new Date()): TaskPatch {
  if (from === to) return {};
  const patch: TaskPatch = {};
  const day = columnDay(to, now);
  if (day !== undefined) patch.scheduled_for_date = day;
  if (to === 'done') patch.status = 'done';
  else if (from === 'done') patch.status = 'todo';
  return patch;
}

/** The task's day once the patch is applied. */
export function dayAfter(task: Task, patch: TaskPatch): string | null {
  return patch.scheduled_for_date !== undefined ? patch.scheduled_for_date : task.scheduled_for_date;
}

export interface DropTarget {
  column: BoardColumnKey;
  index: number;
}

/**
 * Where a drop on `overId` lands: a column's area is its top, a card is its place in its column
 * (the end when it is not found there). Null for a card the board does not hold.
 */
export function dropTargetOf(board: Board, tasks: readonly Task[], overId: string, now: Date = new Date()): DropTarget | null {
  const column = columnOfTargetId(overId);
  if (column) return { column, index: 0 };
  const over = tasks.find((t) => t.id === overId);
  if (!over) return null;
  const key = boardColumnOf(over, now);
  const index = board[key].findIndex((t) => t.id === overId);
  return { column: key, index: index < 0 ? board[key].length : index };
}

/**
 * The target column's cards in their order after the drop: within a column the card moves as in
 * a sorted list, into another column it goes before the card it was dropped on.
 */
export function orderAfterDrop(cards: readonly Task[], moved: Task, index: number): Task[] {
  const from = cards.findIndex((t) => t.id === moved.id);
  if (from >= 0) return moveItem(cards, from, Math.min(index, cards.length - 1));
  const next = cards.slice();
  next.splice(Math.min(index, next.length), 0, moved);
  return next;
}

/** The card of the same day list the moved card lands next to, in the column's new order. */
export function dropAnchor(order: readonly Task[], movedId: string, day: string | null): { id: string; side: Side } | null {
  return anchorIn(order, movedId, (t) => t.id !== movedId && (t.scheduled_for_date || null) === day);
}

/**
 * The header's pending summary: the cards of the three open columns and the estimate of those
 * same cards, so it agrees with the metrics' estimate left.
 */
export function pendingSummary(board: Board): string {
  const pending = [...board.backlog, ...board.week, ...board.today];
  const n = pending.length;
  if (n === 0) return 'This project has no pending tasks';
  const minutes = pending.reduce((sum, t) => sum + (t.estimated_minutes ?? 0), 0);
  return `This project has ${n} pending task${n === 1 ? '' : 's'}, Est: ${formatMinutes(minutes)}`;
}

/** The column's progress: its cards, and how many of them are done. */
export function columnProgress(cards: readonly Task[]): { done: number; total: number } {
  return { done: cards.filter((t) => t.status === 'done').length, total: cards.length };
}

/** The List tab: top-level, unarchived; open before done, then by priority, then by position. */
export function listTabOrder(tasks: readonly Task[]): Task[] {
  return tasks
    .filter((t) => t.parent_task_id === null && t.status !== 'archived')
    .slice()
    .sort(
      (a, b) =>
        Number(a.status === 'done') - Number(b.status === 'done') || a.priority - b.priority || a.position - b.position,
    );
}

/** What moving a card needs of the tasks store and the back end. */
export interface BoardPort extends ReorderPort {
  update: (id: string, patch: TaskPatch) => Promise<unknown>;
  complete: (id: string) => Promise<unknown>;
  /** The tasks the page knows now (the store's list). */
  known: () => readonly Task[];
}

/**
 * Moves a card from one column to another (or within one) and places it: the column's change
 * first (a completion when it goes to Done, so that it counts as completed), then, unless it went
 * to Done, its place in its day list, next to the card of the same day it was dropped beside;
 * without such a card at `index`. Failures are left to the caller.
 */
export async function moveCard(
  task: Task,
  from: BoardColumnKey,
  to: BoardColumnKey,
  order: readonly Task[] | null,
  index: number,
  port: BoardPort,
  now: Date = new Date(),
): Promise<void> {
  const patch = columnPatch(from, to, now);
  if (patch.status === 'done') await port.complete(task.id).catch(ignored('board', 'the card goes back to its column'));
  else if (Object.keys(patch).length > 0) await port.update(task.id, patch).catch(ignored('board', 'the card goes back to its column'));
  if (to === 'done') return;
  const day = dayAfter(task, patch);
  const anchor = order ? dropAnchor(order, task.id, day) : null;
  if (!anchor) {
    await port.reorder(task.id, index, day);
    return;
  }
  const moved = { ...task, scheduled_for_date: day };
  const known = port.known().map((t) => (t.id === task.id ? { ...t, scheduled_for_date: day } : t));
  await commitDrop(moved, anchor, known, day, port);
}
