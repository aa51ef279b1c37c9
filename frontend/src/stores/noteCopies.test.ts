import { describe, expect, it, vi } from 'vitest';
import type { Note, NoteSummary } from '../api/types';
import { WholeCopies } from './noteCopies';

const note = (id: string, updated: string, content = ''): Note => ({
  id, project_id: null, title: id, content, created_at: '2026-01-01T00:00:00Z', updated_at: updated, pinned: 0,
});
const entryOf = (n: Note): NoteSummary => ({ ...n, preview: '' });

describe('whole copies', () => {
  it('keeps the newest copy of each note and lets the least recently kept go past the limit', () => {
    const c = new WholeCopies(2);
    c.keep(note('a', '2026-01-02T00:00:00Z', 'new'));
    c.keep(note('a', '2026-01-01T00:00:00Z', 'old'));
    expect(c.get('a')?.content).toBe('new');
    c.keep(note('b', '2026-01-01T00:00:00Z'));
    // Keeping `a` again makes it the most recent, so `b` goes first.
    c.keep(note('a', '2026-01-02T00:00:00Z', 'again'));
    c.keep(note('c', '2026-01-01T00:00:00Z'));
    expect(c.get('b')).toBeUndefined();
    expect(c.get('a')?.content).toBe('again');
    expect(c.get('c')).toBeDefined();
  });

  it('a copy older than the list entry is not fresh; an unlisted note takes any copy', () => {
    const c = new WholeCopies();
    const kept = note('a', '2026-01-01T00:00:00Z');
    c.keep(kept);
    expect(c.fresh('a', entryOf(note('a', '2026-01-02T00:00:00Z')))).toBeUndefined();
    expect(c.fresh('a', entryOf(kept))).toBe(kept);
    expect(c.fresh('a', undefined)).toBe(kept);
    expect(c.fresh('missing', undefined)).toBeUndefined();
  });

  it('one read of a note at a time; what it brings is handed on, no note is not', async () => {
    const c = new WholeCopies();
    let answer = (_: Note | null) => undefined as void;
    const fetch = vi.fn(() => new Promise<Note | null>((resolve) => (answer = resolve)));
    const took = vi.fn();
    c.read('a', fetch, took);
    c.read('a', fetch, took);
    expect(fetch).toHaveBeenCalledTimes(1);
    const a = note('a', '2026-01-01T00:00:00Z');
    answer(a);
    await Promise.resolve();
    expect(took.mock.calls).toEqual([[a]]);
    // Once answered, the note may be read again.
    c.read('a', fetch, took);
    expect(fetch).toHaveBeenCalledTimes(2);
    answer(null);
    await Promise.resolve();
    expect(took).toHaveBeenCalledTimes(1);
  });

  it('clear forgets copies but not reads on their way; reset forgets both', () => {
    const c = new WholeCopies();
    c.keep(note('a', '2026-01-01T00:00:00Z'));
    c.reading.set('b', Promise.resolve(null));
    c.clear();
    expect(c.get('a')).toBeUndefined();
    expect(c.reading.has('b')).toBe(true);
    c.reset();
    expect(c.reading.size).toBe(0);
  });
});
