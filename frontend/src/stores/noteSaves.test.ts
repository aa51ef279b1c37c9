import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Note } from '../api/types';
import { SaveRecords } from './noteSaves';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const note = (id: string, title: string, content: string): Note => ({
  id, project_id: null, title, content, created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z', pinned: 0,
});

describe('save records', () => {
  it('a new change restarts the wait; taking the pending change stops it', () => {
    const r = new SaveRecords();
    const send = vi.fn();
    r.wait({ id: 'a', title: 'T', content: '1' }, 100, send);
    vi.advanceTimersByTime(60);
    r.wait({ id: 'a', title: 'T', content: '12' }, 100, send);
    vi.advanceTimersByTime(60);
    expect(send).not.toHaveBeenCalled();
    vi.advanceTimersByTime(40);
    expect(send).toHaveBeenCalledTimes(1);
    r.wait({ id: 'a', title: 'T', content: '123' }, 100, send);
    expect(r.takePending()).toEqual({ id: 'a', title: 'T', content: '123' });
    expect(r.takePending()).toBeNull();
    vi.advanceTimersByTime(200);
    expect(send).toHaveBeenCalledTimes(1);
  });

  it('keeps a save among those a quit waits for until it settles', async () => {
    const r = new SaveRecords();
    let answer = () => undefined as void;
    const sent = r.track(new Promise<void>((resolve) => (answer = resolve)));
    expect(r.saving.has(sent)).toBe(true);
    answer();
    await sent;
    await Promise.resolve();
    expect(r.saving.size).toBe(0);
  });

  it('knows its own saves by their text, and which notes have a change not saved yet', () => {
    const r = new SaveRecords();
    r.inFlight.push({ id: 'a', title: 'T', content: 'mine' });
    expect(r.isOwn(note('a', 'T', 'mine'))).toBe(true);
    expect(r.isOwn(note('a', 'T', 'theirs'))).toBe(false);
    r.unsaved.set('b', { id: 'b', title: '', content: 'failed' });
    r.wait({ id: 'c', title: '', content: 'typed' }, 100, vi.fn());
    expect(['a', 'b', 'c', 'd'].map((id) => r.busy(id))).toEqual([true, true, true, false]);
    // Forgetting a note drops its waiting and failed changes, not one on its way.
    r.forget('b');
    r.forget('c');
    r.forget('a');
    expect(['a', 'b', 'c'].map((id) => r.busy(id))).toEqual([true, false, false]);
    r.reset();
    expect(r.busy('a')).toBe(false);
  });
});
