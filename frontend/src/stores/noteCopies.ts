import type { Note, NoteSummary } from '../api/types';
import { older } from './noteList';

/** How many whole notes are kept. */
export const COPIES_KEPT = 30;

/**
 * The list carries no content; the notes opened lately are kept whole, each as new as the page
 * has learnt of it, so going back to one shows it at once.
 */
export class WholeCopies {
  private readonly copies = new Map<string, Note>();
  /** Reads of whole notes on their way, by id. */
  readonly reading = new Map<string, Promise<Note | null>>();

  constructor(private readonly limit = COPIES_KEPT) {}

  /** Keeps `note` as the newest used, unless an even newer copy is kept. */
  keep(note: Note): void {
    const had = this.copies.get(note.id);
    if (had && older(note, had)) return;
    this.copies.delete(note.id);
    this.copies.set(note.id, note);
    while (this.copies.size > this.limit) this.copies.delete(this.copies.keys().next().value as string);
  }

  get(id: string): Note | undefined {
    return this.copies.get(id);
  }

  /** The copy kept of `id` when it is as new as its list entry (any copy when it is not listed). */
  fresh(id: string, entry: NoteSummary | undefined): Note | undefined {
    const had = this.copies.get(id);
    return had && (!entry || !older(had, entry)) ? had : undefined;
  }

  /** Reads `id` whole (`fetch` answers null for no note) unless a read of it is on its way; `took` gets what came. */
  read(id: string, fetch: () => Promise<Note | null>, took: (note: Note) => void): void {
    if (this.reading.has(id)) return;
    const read = fetch();
    this.reading.set(id, read);
    void read.then((note) => {
      this.reading.delete(id);
      if (note) took(note);
    });
  }

  delete(id: string): void {
    this.copies.delete(id);
  }

  /** Forgets the copies; reads on their way still land. */
  clear(): void {
    this.copies.clear();
  }

  reset(): void {
    this.copies.clear();
    this.reading.clear();
  }
}
