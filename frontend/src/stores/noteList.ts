import type { Note, NoteSummary } from '../api/types';

// How the notes list is computed from what the page knows: pure, so each rule is tested alone.

type Stamped = Pick<Note, 'updated_at'>;
const stamp = (n: Stamped) => Date.parse(n.updated_at);

/** Whether `candidate` is an older copy than `shown`. */
export const older = (candidate: Stamped, shown: Stamped): boolean => stamp(candidate) < stamp(shown);

/** A title with a visible ASCII character never shows blank, so its list entry needs no preview. */
const blankable = (title: string) => !/[\x21-\x7e]/.test(title);

/** What the list shows of a whole note, as the back end summarises it. */
export function summaryOf(note: Note): NoteSummary {
  return {
    id: note.id,
    project_id: note.project_id,
    title: note.title,
    preview: blankable(note.title) ? Array.from(note.content.slice(0, 80)).slice(0, 40).join('') : '',
    created_at: note.created_at,
    updated_at: note.updated_at,
    pinned: note.pinned,
  };
}

/** The list order after a pin: pinned first, then the most recently changed (ties keep their order). */
export const pinnedThenRecent = (notes: readonly NoteSummary[]): NoteSummary[] =>
  [...notes].sort((a, b) => Number(b.pinned === 1) - Number(a.pinned === 1) || (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0));

/**
 * Every change the page learns of a note (its own answers and the events) takes the next number;
 * a list asked for before a note's change keeps the page's copy of that note (or its absence).
 */
export class ChangeStamps {
  /** The number of the latest change. */
  latest = 0;
  private readonly at = new Map<string, number>();

  mark(id: string): void {
    this.at.set(id, ++this.latest);
  }

  /** The notes changed after change number `since`. */
  since(since: number): Set<string> {
    const later = new Set<string>();
    for (const [id, at] of this.at) if (at > since) later.add(id);
    return later;
  }

  reset(): void {
    this.latest = 0;
    this.at.clear();
  }
}

/**
 * The note a list that came selects while none is (`pick`, null for none yet), and the note
 * still wanted after it: the one asked for may be further down than what has come of the list,
 * so the first is picked only once the wanted one is found or the list is whole.
 */
export function pickOnArrival(list: readonly NoteSummary[], wanted: string | undefined, whole: boolean): { pick: string | null; wanted: string | undefined } {
  const found = wanted !== undefined ? list.find((n) => n.id === wanted) : undefined;
  const still = found !== undefined || whole ? undefined : wanted;
  const first = found ?? list[0];
  return { pick: first !== undefined && (found !== undefined || still === undefined) ? first.id : null, wanted: still };
}

/** The answer, with the notes in `later` (changed since it was asked for) as the page has them. */
export function mergedList(listed: NoteSummary[], local: readonly NoteSummary[], later: ReadonlySet<string>): NoteSummary[] {
  if (later.size === 0) return listed;
  const mine = new Map<string, NoteSummary>();
  for (const n of local) if (later.has(n.id)) mine.set(n.id, n);
  const listedIds = new Set(listed.map((n) => n.id));
  const out = [...mine.values()].filter((n) => !listedIds.has(n.id));
  for (const n of listed) {
    if (!later.has(n.id)) out.push(n);
    else {
      const m = mine.get(n.id);
      if (m) out.push(older(m, n) ? n : m);
    }
  }
  return out;
}
