import type { Note } from '../api/types';

/** A note's text as the editor has it, to be saved. */
export interface Draft {
  id: string;
  title: string;
  content: string;
}

/** The autosave pipeline's records: what waits, what failed, what is on its way. */
export class SaveRecords {
  /** The change waiting for its save. */
  pending: Draft | null = null;
  timer: ReturnType<typeof setTimeout> | undefined = undefined;
  /** The texts whose save failed, kept until one succeeds. */
  readonly unsaved = new Map<string, Draft>();
  /** Saves sent and not answered: their own events are known by the text they carry. */
  readonly inFlight: Draft[] = [];
  /** The same saves as promises, so a quit can wait for them. */
  readonly saving = new Set<Promise<void>>();

  /** Starts `draft`'s wait (in place of any other), to run `send` once it is over. */
  wait(draft: Draft, ms: number, send: () => void): void {
    clearTimeout(this.timer);
    this.pending = draft;
    this.timer = setTimeout(send, ms);
  }

  /** Takes the waiting change out, its wait stopped. */
  takePending(): Draft | null {
    clearTimeout(this.timer);
    const draft = this.pending;
    this.pending = null;
    return draft;
  }

  /** Forgets every change of `id` not sent yet. */
  forget(id: string): void {
    if (this.pending?.id === id) this.takePending();
    this.unsaved.delete(id);
  }

  /** Whether `note` is the answer (or event) of a save sent from here and not answered yet. */
  isOwn(note: Note): boolean {
    return this.inFlight.some((d) => d.id === note.id && d.title === note.title && d.content === note.content);
  }

  /** Whether a change of `id` waits, failed or is on its way. */
  busy(id: string): boolean {
    return this.pending?.id === id || this.unsaved.has(id) || this.inFlight.some((d) => d.id === id);
  }

  /** Keeps `sent` among the saves a quit waits for, until it settles. */
  track(sent: Promise<void>): Promise<void> {
    this.saving.add(sent);
    void sent.finally(() => this.saving.delete(sent));
    return sent;
  }

  reset(): void {
    clearTimeout(this.timer);
    this.pending = null;
    this.unsaved.clear();
    this.inFlight.length = 0;
    this.saving.clear();
  }
}
