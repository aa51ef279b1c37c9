import { describe, expect, it } from 'vitest';
import type { Note, NoteSummary } from '../api/types';
import { ChangeStamps, mergedList, older, pickOnArrival, pinnedThenRecent, summaryOf } from './noteList';

const entry = (id: string, updated: string, pinned: 0 | 1 = 0): NoteSummary => ({
  id, project_id: null, title: id, preview: '', created_at: '2026-01-01T00:00:00+00:00', updated_at: updated, pinned,
});
const note = (title: string, content: string): Note => ({
  id: 'n', project_id: 'p', title, content, created_at: '2026-01-01T00:00:00+00:00', updated_at: '2026-01-02T00:00:00+00:00', pinned: 1,
});

describe('summaryOf', () => {
  it.each([
    ['a title with a visible character needs no preview', 'Plan', 'body text', ''],
    ['a blank title previews the first 40 characters', '  ', 'x'.repeat(50), 'x'.repeat(40)],
    ['the preview counts characters, not UTF-16 units', '', '😀'.repeat(45), '😀'.repeat(40)],
  ])('%s', (_, title, content, preview) => {
    const s = summaryOf(note(title, content));
    expect(s).toEqual({ id: 'n', project_id: 'p', title, preview, created_at: '2026-01-01T00:00:00+00:00', updated_at: '2026-01-02T00:00:00+00:00', pinned: 1 });
  });
});

describe('list order and age', () => {
  it('puts pinned notes first, then the most recent, ties keeping their order', () => {
    const list = [entry('old', '2026-01-01T00:00:00Z'), entry('tieA', '2026-01-03T00:00:00Z'), entry('pin', '2026-01-01T00:00:00Z', 1), entry('tieB', '2026-01-03T00:00:00Z')];
    expect(pinnedThenRecent(list).map((n) => n.id)).toEqual(['pin', 'tieA', 'tieB', 'old']);
    expect(list[0].id).toBe('old');
  });

  it('compares the times, not their spelling', () => {
    expect(older({ updated_at: '2026-01-01T10:00:00+02:00' }, { updated_at: '2026-01-01T09:00:00Z' })).toBe(true);
    expect(older({ updated_at: '2026-01-01T09:00:00Z' }, { updated_at: '2026-01-01T11:00:00+02:00' })).toBe(false);
  });
});

describe('the note a list that came selects', () => {
  const list = [entry('a', '2026-01-01T00:00:00Z'), entry('b', '2026-01-01T00:00:00Z')];
  it.each([
    ['nothing wanted: the first', undefined, false, 'a', undefined],
    ['the wanted note once it has come', 'b', false, 'b', undefined],
    ['none yet while the wanted note may still come', 'z', false, null, 'z'],
    ['the first once the list is whole without it', 'z', true, 'a', undefined],
  ])('%s', (_, wanted, whole, pick, still) => {
    expect(pickOnArrival(list, wanted, whole)).toEqual({ pick, wanted: still });
  });
});

describe('an answer merged with the changes made since it was asked for', () => {
  it('keeps the page copy of a note changed since, unless the answer is newer, and what was added or removed here', () => {
    const stamps = new ChangeStamps();
    stamps.mark('before');
    const since = stamps.latest;
    stamps.mark('edited');
    stamps.mark('added');
    stamps.mark('removed');
    stamps.mark('stale');
    const local = [entry('added', '2026-01-05T00:00:00Z'), entry('edited', '2026-01-04T00:00:00Z'), entry('stale', '2026-01-01T00:00:00Z'), entry('before', '2026-01-01T00:00:00Z')];
    const answer = [entry('before', '2026-01-02T00:00:00Z'), entry('edited', '2026-01-03T00:00:00Z'), entry('removed', '2026-01-03T00:00:00Z'), entry('stale', '2026-01-02T00:00:00Z')];
    const out = mergedList(answer, local, stamps.since(since));
    expect(out.map((n) => [n.id, n.updated_at])).toEqual([
      ['added', '2026-01-05T00:00:00Z'],
      ['before', '2026-01-02T00:00:00Z'],
      ['edited', '2026-01-04T00:00:00Z'],
      ['stale', '2026-01-02T00:00:00Z'],
    ]);
  });

  it('is the answer itself when nothing changed since', () => {
    const stamps = new ChangeStamps();
    stamps.mark('a');
    const answer = [entry('a', '2026-01-01T00:00:00Z')];
    expect(mergedList(answer, [], stamps.since(stamps.latest))).toBe(answer);
    stamps.reset();
    expect(stamps.latest).toBe(0);
    expect(stamps.since(0).size).toBe(0);
  });
});
