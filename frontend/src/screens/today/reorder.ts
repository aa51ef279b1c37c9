import type { Task } from '../../api/types';

// A drop is computed among the rows on screen, but the back end inserts the task at an index
// of the whole day list (every task of that day, ordered by position, hidden ones included:
// rows of other projects, untagged rows, sub-tasks, archived tasks). So the drop is turned
// into "next to this neighbour", and the neighbour's place in the day list gives the index.

export type Side = 'before' | 'after';

/** A row shown at another place of its list until the list is read again. */
export interface PendingMove {
  id: string;
  /** Its index in the shown list once moved. */
  to: number;
}

export interface DropPlan {
  /** The move to show until the list reloads. */
  move: PendingMove;
  /** The moved task goes right before or after this task of its own day list. */
  anchor: { id: string; side: Side } | null;
}

export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  const next = items.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

function indexOfId(rows: readonly { id: string }[], id: string): number {
  for (let i = 0; i < rows.length; i++) if (rows[i].id === id) return i;
  return -1;
}

/**
 * What dropping `activeId` onto `overId` means. Null when nothing moves. The anchor is the
 * nearest row after the moved one in the new order (else the nearest before it) that shares
 * its day and its pinned flag: pinned rows are always listed first, so a row dropped among
 * them lands at the edge of its own group, and a row dropped onto another day's row stays at
 * the edge of its own day. A list may be long: only the rows from the drop outwards to the
 * anchor are looked at.
 */
export function planDrop(visible: readonly Task[], activeId: string, overId: string): DropPlan | null {
  const from = indexOfId(visible, activeId);
  const to = indexOfId(visible, overId);
  if (from < 0 || to < 0 || from === to) return null;
  const moved = visible[from];
  const peer = (t: Task) => t.scheduled_for_date === moved.scheduled_for_date && t.pinned === moved.pinned;
  // The row at index k of the new order, the moved row aside.
  const atNew = (k: number) => {
    const j = k < to ? k : k - 1;
    return visible[j < from ? j : j + 1];
  };
  let anchor: DropPlan['anchor'] = null;
  for (let k = to + 1; k < visible.length && !anchor; k++) if (peer(atNew(k))) anchor = { id: atNew(k).id, side: 'before' };
  for (let k = to - 1; k >= 0 && !anchor; k--) if (peer(atNew(k))) anchor = { id: atNew(k).id, side: 'after' };
  return { move: { id: activeId, to }, anchor };
}

/** Rows with a pending move shown; the rows as they are when the moved row is gone. */
export function applyMove<T extends { id: string }>(rows: readonly T[], move: PendingMove | null): readonly T[] {
  if (!move) return rows;
  const from = indexOfId(rows, move.id);
  const to = Math.min(move.to, rows.length - 1);
  if (from < 0 || from === to) return rows;
  return moveItem(rows, from, to);
}

/**
 * The neighbour a row placed in `order` lands next to in its own list: the nearest row after it
 * that is a peer (same list), else the nearest peer before it. Null when no row is a peer.
 */
export function anchorIn(
  order: readonly Task[],
  movedId: string,
  peer: (t: Task) => boolean,
): { id: string; side: Side } | null {
  const at = order.findIndex((t) => t.id === movedId);
  if (at < 0) return null;
  const after = order.slice(at + 1).find(peer);
  if (after) return { id: after.id, side: 'before' };
  const before = order.slice(0, at).reverse().find(peer);
  return before ? { id: before.id, side: 'after' } : null;
}

/** The tasks of `day`'s list that the page knows, by position as the back end orders them. */
export function knownDayList(known: readonly Task[], day: string | null): Task[] {
  const list: Task[] = [];
  for (const t of known) if ((t.scheduled_for_date || null) === day) list.push(t);
  // Array.prototype.sort is stable: equal positions keep the list's order.
  return list.sort((a, b) => a.position - b.position);
}

/**
 * True when the known tasks of a day hold positions 0 … n-1 exactly: then no hidden task sits
 * among them and a known task's index is its index in the back end's list.
 */
export function positionsAreDense(dayList: readonly Task[]): boolean {
  return dayList.every((t, i) => t.position === i);
}

/**
 * The index to send for `movedId` so that it lands next to the anchor, given the day list
 * in the back end's order. Null when the anchor is not in the list.
 */
export function insertionIndex(dayList: readonly Task[], movedId: string, anchor: { id: string; side: Side }): number | null {
  const rest = dayList.filter((t) => t.id !== movedId);
  const i = rest.findIndex((t) => t.id === anchor.id);
  if (i < 0) return null;
  return anchor.side === 'after' ? i + 1 : i;
}

/** Rows in the order of `order`; rows it does not name keep their place after those it does. */
export function applyOrder<T extends { id: string }>(rows: readonly T[], order: readonly string[] | null): readonly T[] {
  if (!order) return rows;
  // Placed by rank in one pass: a sort of a long list held a drop's frame back.
  const rank = new Map(order.map((id, i) => [id, i]));
  const placed: (T | undefined)[] = new Array(order.length);
  const rest: T[] = [];
  for (const t of rows) {
    const at = rank.get(t.id);
    if (at === undefined) rest.push(t);
    else placed[at] = t;
  }
  return [...placed.filter((t): t is T => t !== undefined), ...rest];
}

/** Beyond any list: the back end puts the task last. */
export const LAST_PLACE = 1_000_000_000;

export interface ReorderPort {
  /**
   * reorder_task { id, newPosition, scheduledForDate }; with `refresh` false the shown list is
   * not read again (a step of a drop that another step follows).
   */
  reorder: (id: string, newPosition: number, day: string | null, refresh?: boolean) => Promise<void>;
  /** One task as the back end holds it now; undefined when it is gone. */
  readTask: (id: string) => Promise<Task | undefined>;
}

/**
 * Sends the drop. `dayArg` is the day as sent ("today", a date or null); the list it names
 * is the moved task's own day list. When hidden tasks may sit among the known ones, the task
 * is first moved last, which renumbers the day 0 … n-1 with the moved task at the end; the
 * anchor's fresh position is then exactly its index among the others.
 */
export async function commitDrop(
  moved: Task,
  anchor: { id: string; side: Side },
  known: readonly Task[],
  dayArg: string | null,
  port: ReorderPort,
): Promise<void> {
  const dayKey = moved.scheduled_for_date || null;
  const list = knownDayList(known, dayKey);
  // A task that arrives from another day still carries that day's position: the others alone
  // then tell whether the list is whole.
  if (positionsAreDense(list) || positionsAreDense(list.filter((t) => t.id !== moved.id))) {
    const index = insertionIndex(list, moved.id, anchor);
    if (index !== null) await port.reorder(moved.id, index, dayArg);
    return;
  }
  await port.reorder(moved.id, LAST_PLACE, dayArg, false);
  // The anchor alone: the whole day list of a heavy user is thousands of rows read and decoded
  // inside the drop's frame, for the one position it holds.
  const target = await port.readTask(anchor.id);
  if (!target || (target.scheduled_for_date || null) !== dayKey) return;
  await port.reorder(moved.id, target.position + (anchor.side === 'after' ? 1 : 0), dayArg);
}

/**
 * The place (1 for the first) `activeId` takes once dropped onto `overId` and the list is read
 * again: next to its anchor, which may be short of the row it was dropped on (a row of another
 * group lies between). Null when the drop moves nothing.
 */
export function landingPosition(visible: readonly Task[], activeId: string, overId: string): number | null {
  const plan = planDrop(visible, activeId, overId);
  if (!plan?.anchor) return null;
  const from = indexOfId(visible, activeId);
  let at = indexOfId(visible, plan.anchor.id);
  // Its index once the moved row has left the list.
  if (at > from) at--;
  return (plan.anchor.side === 'before' ? at : at + 1) + 1;
}
