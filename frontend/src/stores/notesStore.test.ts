import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Note } from '../api/types';
import { answerCommands, callsOf } from '../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { noteSlice } from '../test/fixtures';
import { SCROLL_CALM_MS } from '../lib/pageCalm';
import { flushBeforeQuit } from '../lib/quitFlush';
import { sendUnsent } from '../lib/unsentEdits';
import { FIRST_WINDOW, LIST_SLICE, resetNotesStoreForTests, SAVE_DELAY_MS, summaryOf, useNotesStore } from './notesStore';

const note = (id: string, title: string, content = '', updated = '2026-01-01T00:00:00+00:00', extra: Partial<Note> = {}): Note => ({
  id, project_id: null, title, content, created_at: '2026-01-01T00:00:00+00:00', updated_at: updated, pinned: 0, ...extra,
});

let bridge: FakeBridge;
let stored: Note[];
let saveFails: boolean;
/** Save answers held back until released, in order. */
let holdSaves: boolean;
let heldSaves: Array<() => void>;
let saveCount: number;
/** When set, a list answer waits for it to be called. */
let heldList: (() => void) | null;
let holdList: boolean;
let unsubscribe: () => void;

const store = () => useNotesStore.getState();
const wait = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(async () => {
  vi.useFakeTimers();
  bridge = installFakeBridge();
  stored = [note('a', 'Alpha', 'one'), note('b', 'Beta', 'two')];
  saveFails = false;
  holdSaves = false;
  heldSaves = [];
  saveCount = 0;
  holdList = false;
  heldList = null;
  answerCommands(bridge, {
    list_note_summaries: (args) => {
      const answer = noteSlice(stored.map(summaryOf), args);
      if (!holdList) return answer;
      return new Promise((resolve) => (heldList = () => resolve(answer)));
    },
    get_note: (args) => stored.find((n) => n.id === args.id) ?? new Error('not found'),
    update_note: (args) => {
      const patch = args.patch as { title: string; content: string };
      const answer = () => {
        if (saveFails) return new Error('disk full');
        saveCount += 1;
        const saved = { ...stored.find((n) => n.id === args.id)!, ...patch, updated_at: `2026-02-01T10:00:0${saveCount}+00:00` };
        stored = stored.map((n) => (n.id === saved.id ? saved : n));
        return saved;
      };
      if (!holdSaves) return answer();
      return new Promise((resolve) => heldSaves.push(() => resolve(answer())));
    },
  });
  unsubscribe = store().subscribe();
  store().reset();
  await store().show({ projectId: null, tag: null });
  await wait(0);
});

afterEach(() => {
  unsubscribe();
  resetNotesStoreForTests();
  removeBridge();
  vi.useRealTimers();
});

const saves = () => callsOf(bridge, 'update_note').map((a) => [a.id, (a.patch as { content: string }).content]);

describe('notes store autosave', () => {
  it('keeps what is typed outside the page until it is saved, and a page loaded again sends what one that went away kept', async () => {
    const kept = () => JSON.parse(localStorage.getItem('unsent.edits') ?? '{}');
    store().setContent('one typed');
    expect(kept()).toEqual({ 'note:a': { kind: 'note', id: 'a', title: 'Alpha', content: 'one typed' } });
    await wait(SAVE_DELAY_MS);
    expect(saves()).toEqual([['a', 'one typed']]);
    expect(kept()).toEqual({});
    // A failed save stays kept.
    saveFails = true;
    store().setContent('one typed again');
    await wait(SAVE_DELAY_MS);
    expect(kept()['note:a'].content).toBe('one typed again');
    saveFails = false;
    // The page goes away before its next save: its memory goes with it, the kept text does not.
    store().setContent('one typed last');
    resetNotesStoreForTests();
    await sendUnsent();
    expect(saves().at(-1)).toEqual(['a', 'one typed last']);
    expect(stored.find((n) => n.id === 'a')?.content).toBe('one typed last');
    expect(kept()).toEqual({});
  });

  it('saves once typing has paused, with the last text only', async () => {
    expect(store().work).toMatchObject({ id: 'a', content: 'one', fromNote: true });
    store().setContent('one t');
    await wait(SAVE_DELAY_MS - 100);
    store().setContent('one two');
    await wait(SAVE_DELAY_MS - 100);
    expect(saves()).toEqual([]);
    await wait(200);
    expect(saves()).toEqual([['a', 'one two']]);
    expect(store().open).toMatchObject({ id: 'a', content: 'one two' });
    expect(store().notes.find((n) => n.id === 'a')?.updated_at).toBe('2026-02-01T10:00:01+00:00');
    // Typing back to the stored text leaves nothing to save.
    store().setContent('one two!');
    store().setContent('one two');
    await wait(SAVE_DELAY_MS * 2);
    expect(saves()).toHaveLength(1);
  });

  it('switching notes mid-save sends the first note at once and keeps its text apart', async () => {
    holdSaves = true;
    store().setContent('one edited');
    store().select('b');
    expect(saves()).toEqual([['a', 'one edited']]);
    await wait(0);
    expect(store().work).toMatchObject({ id: 'b', content: 'two', fromNote: true });
    store().setContent('two edited');
    heldSaves.shift()!();
    await wait(0);
    // The answer for the note left behind updates the list, never the editor now showing another note.
    expect(store().notes.find((n) => n.id === 'a')?.updated_at).toBe('2026-02-01T10:00:01+00:00');
    expect(store().work).toMatchObject({ id: 'b', content: 'two edited' });
    holdSaves = false;
    await wait(SAVE_DELAY_MS);
    expect(saves()).toEqual([['a', 'one edited'], ['b', 'two edited']]);
    // Back to the first note: its saved text is at hand without reading it again.
    const reads = callsOf(bridge, 'get_note').length;
    store().select('a');
    expect(store().work).toMatchObject({ id: 'a', content: 'one edited', fromNote: true });
    expect(callsOf(bridge, 'get_note')).toHaveLength(reads);
  });

  it('a failed save keeps the text, says so, and is sent again on the next change and on leaving', async () => {
    saveFails = true;
    store().setContent('kept');
    await wait(SAVE_DELAY_MS);
    expect(store().saveError).toEqual({ id: 'a', message: 'disk full' });
    expect(store().work.content).toBe('kept');
    // Not sent again on its own.
    await wait(SAVE_DELAY_MS * 3);
    expect(saves()).toHaveLength(1);
    // Another note and back: the failed text is what the editor shows.
    store().select('b');
    await wait(0);
    store().select('a');
    expect(store().work.content).toBe('kept');
    saveFails = false;
    store().setContent('kept!');
    await wait(SAVE_DELAY_MS);
    expect(saves().at(-1)).toEqual(['a', 'kept!']);
    expect(store().saveError).toBeNull();

    saveFails = true;
    store().setContent('kept again');
    await wait(SAVE_DELAY_MS);
    saveFails = false;
    const screen = store().reset();
    store().leave(screen);
    await wait(0);
    expect(saves().at(-1)).toEqual(['a', 'kept again']);
    expect(stored.find((n) => n.id === 'a')?.content).toBe('kept again');
  });

  it('the quit hook sends the waiting change and a failed one, and settles only once both are saved', async () => {
    saveFails = true;
    store().setContent('failed before');
    await wait(SAVE_DELAY_MS);
    expect(store().saveError?.id).toBe('a');
    saveFails = false;
    store().select('b');
    await wait(0);
    // Typed a moment before the quit: its autosave has not started.
    store().setContent('typed last');
    holdSaves = true;
    let settled = false;
    const quit = flushBeforeQuit().then(() => (settled = true));
    await wait(0);
    expect(saves().slice(-2).sort()).toEqual([['a', 'failed before'], ['b', 'typed last']]);
    expect(settled).toBe(false);
    heldSaves.shift()!();
    await wait(0);
    expect(settled).toBe(false);
    heldSaves.shift()!();
    await quit;
    expect(stored.map((n) => n.content)).toEqual(['failed before', 'typed last']);
    // Nothing waiting: it settles at once.
    await flushBeforeQuit();
  });
});

describe('notes store events', () => {
  it('a newer copy of the note being edited is shown while the editor holds no change of its own', async () => {
    bridge.deliver('note:updated', note('a', 'Alpha', 'from the co-pilot', '2026-03-01T00:00:00+00:00'));
    expect(store().work).toMatchObject({ id: 'a', content: 'from the co-pilot' });
    // An older copy arriving late changes nothing.
    bridge.deliver('note:updated', note('a', 'Alpha', 'stale', '2026-01-15T00:00:00+00:00'));
    expect(store().work.content).toBe('from the co-pilot');
    expect(store().open?.content).toBe('from the co-pilot');
    await wait(SAVE_DELAY_MS * 2);
    expect(saves()).toEqual([]);
    expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(1);
  });

  it('the text being typed is never replaced by a copy from elsewhere', async () => {
    store().setContent('typing');
    bridge.deliver('note:updated', note('a', 'Alpha', 'from elsewhere', '2026-03-01T00:00:00+00:00'));
    expect(store().work.content).toBe('typing');
    await wait(SAVE_DELAY_MS);
    expect(saves()).toEqual([['a', 'typing']]);
  });

  it("the event of the page's own save neither reloads nor touches the editor", async () => {
    holdSaves = true;
    store().setContent('first');
    await wait(SAVE_DELAY_MS);
    store().setContent('first and more');
    // The back end announces the save before it answers.
    bridge.deliver('note:updated', { ...note('a', 'Alpha', 'first', '2026-02-01T10:00:01+00:00') });
    expect(store().work.content).toBe('first and more');
    heldSaves.shift()!();
    await wait(50);
    expect(store().work.content).toBe('first and more');
    expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(1);
  });

  it('another note created, changed or deleted elsewhere is listed at once, the editor left alone', async () => {
    store().setContent('mine');
    bridge.deliver('note:created', note('c', 'Gamma', 'new', '2026-03-01T00:00:00+00:00'));
    bridge.deliver('note:updated', note('b', 'Beta', 'changed', '2026-03-01T00:00:00+00:00'));
    expect(store().notes.map((n) => [n.id, n.updated_at])).toEqual([
      ['c', '2026-03-01T00:00:00+00:00'],
      ['a', '2026-01-01T00:00:00+00:00'],
      ['b', '2026-03-01T00:00:00+00:00'],
    ]);
    // The list keeps no content.
    expect(store().notes.every((n) => !('content' in n))).toBe(true);
    bridge.deliver('note:deleted', 'b');
    expect(store().notes.map((n) => n.id)).toEqual(['c', 'a']);
    expect(store().work).toMatchObject({ id: 'a', content: 'mine' });
    expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(1);
  });

  it('a project list takes in only its own notes and lets go of one moved away', async () => {
    stored = [note('p', 'In P', '', undefined, { project_id: 'p1' })];
    await store().show({ projectId: 'p1', tag: null });
    bridge.deliver('note:created', note('q', 'Elsewhere', '', '2026-03-01T00:00:00+00:00', { project_id: 'p2' }));
    expect(store().notes.map((n) => n.id)).toEqual(['p']);
    bridge.deliver('note:updated', note('p', 'In P', '', '2026-03-01T00:00:00+00:00', { project_id: 'p2' }));
    expect(store().notes).toEqual([]);
  });

  it('events without the note read the list again, once per burst, keeping what changed meanwhile', async () => {
    stored = [...stored, note('d', 'Delta')];
    holdList = true;
    bridge.deliver('note:created', null);
    bridge.deliver('note:updated', null);
    bridge.deliver('note:deleted', null);
    await wait(100);
    expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(2);
    // A copy that arrives while the list is on its way is newer than the list's.
    bridge.deliver('note:updated', note('b', 'Beta', 'newest', '2026-04-01T00:00:00+00:00'));
    heldList!();
    await wait(0);
    expect(store().notes.map((n) => n.id)).toEqual(['a', 'b', 'd']);
    expect(store().notes.find((n) => n.id === 'b')?.updated_at).toBe('2026-04-01T00:00:00+00:00');
  });

  it('a note deleted elsewhere while open gives way to the first of the rest, its waiting change dropped', async () => {
    store().setContent('doomed');
    bridge.deliver('note:deleted', 'a');
    await wait(0);
    expect(store().work).toMatchObject({ id: 'b', content: 'two' });
    await wait(SAVE_DELAY_MS * 2);
    expect(saves()).toEqual([]);
  });
});

describe('notes store reading', () => {
  it('is not loaded until the list comes, and an empty answer is an empty list', async () => {
    stored = [];
    holdList = true;
    const screen = store().reset();
    const shown = store().show({ projectId: null, tag: null });
    expect(store().loaded).toBe(false);
    heldList!();
    await shown;
    expect(store()).toMatchObject({ loaded: true, notes: [] });
    expect(store().work.id).toBeNull();
    store().leave(screen);
    expect(store().loaded).toBe(false);
  });

  it('lists summaries and reads the whole note only when it is opened; the editor waits for it', async () => {
    expect(callsOf(bridge, 'get_note').map((a) => a.id)).toEqual(['a']);
    expect(store().notes.map((n) => [n.id, n.title, n.preview])).toEqual([['a', 'Alpha', ''], ['b', 'Beta', '']]);
    store().select('b');
    // Before the text comes the editor holds nothing to save.
    expect(store().work).toMatchObject({ id: 'b', title: 'Beta', content: '', fromNote: false });
    await wait(SAVE_DELAY_MS);
    expect(saves()).toEqual([]);
    expect(store().work).toMatchObject({ id: 'b', content: 'two', fromNote: true });
    expect(store().open?.id).toBe('b');
  });

  it('a long list shows its first window, then the rest in a slice; the note asked for is selected when it comes', async () => {
    stored = Array.from({ length: FIRST_WINDOW + 5 }, (_, i) => note(`n${i}`, `Note ${i}`));
    const callsBefore = callsOf(bridge, 'list_note_summaries').length;
    const screen = store().reset();
    holdList = true;
    const shown = store().show({ projectId: null, tag: null }, `n${FIRST_WINDOW + 2}`);
    heldList!();
    await wait(0);
    expect(store()).toMatchObject({ loaded: true });
    expect(store().notes).toHaveLength(FIRST_WINDOW);
    // The note asked for is not in the window: nothing is selected in its place.
    expect(store().work.id).toBeNull();
    // The rest is asked for once the window is drawn.
    await vi.waitFor(() => expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(callsBefore + 2));
    heldList!();
    await shown;
    await wait(0);
    expect(store().notes).toHaveLength(FIRST_WINDOW + 5);
    expect(store().work).toMatchObject({ id: `n${FIRST_WINDOW + 2}`, fromNote: true });
    expect(callsOf(bridge, 'list_note_summaries').slice(-2).map((a) => [a.limit, (a.after as { id: string } | undefined)?.id])).toEqual([
      [FIRST_WINDOW, undefined],
      [LIST_SLICE, `n${FIRST_WINDOW - 1}`],
    ]);
    store().leave(screen);
  });

  it('a list read again in slices replaces the one shown only once it has all come', async () => {
    stored = Array.from({ length: LIST_SLICE + 3 }, (_, i) => note(`n${i}`, `Note ${i}`));
    holdList = false;
    const first = store().reload();
    // Each later slice is asked for once the page is idle.
    await wait(100);
    await first;
    expect(store().notes).toHaveLength(LIST_SLICE + 3);
    stored = stored.filter((n) => n.id !== 'n1');
    holdList = true;
    const again = store().reload();
    heldList!();
    await wait(100);
    // The first slice has come: the list shown stays whole meanwhile.
    expect(store().notes).toHaveLength(LIST_SLICE + 3);
    heldList!();
    await again;
    expect(store().notes).toHaveLength(LIST_SLICE + 2);
    expect(store().notes.at(-1)?.id).toBe(`n${LIST_SLICE + 2}`);
    expect(callsOf(bridge, 'list_note_summaries').slice(-2).map((a) => a.limit)).toEqual([LIST_SLICE, LIST_SLICE]);
  });

  it('adds no later slice while the page scrolls, and reads none once the screen is left', async () => {
    stored = Array.from({ length: FIRST_WINDOW + 2 * LIST_SLICE + 5 }, (_, i) => note(`n${i}`, `Note ${i}`));
    const asks = () => callsOf(bridge, 'list_note_summaries').length;
    let screen = store().reset();
    const before = asks();
    const scroll = () => window.dispatchEvent(new Event('scroll'));
    scroll();
    const scrolling = setInterval(scroll, SCROLL_CALM_MS / 5);
    const shown = store().show({ projectId: null, tag: null });
    try {
      await wait(SCROLL_CALM_MS * 4);
      // The first window is shown; the slice that came meanwhile waits for calm.
      expect(store().notes).toHaveLength(FIRST_WINDOW);
      expect(asks() - before).toBe(2);
    } finally {
      clearInterval(scrolling);
    }
    await wait(SCROLL_CALM_MS * 4);
    await shown;
    expect(store().notes).toHaveLength(stored.length);
    store().leave(screen);

    screen = store().reset();
    const from = asks();
    const left = store().show({ projectId: null, tag: null });
    await wait(0);
    expect(store().notes).toHaveLength(FIRST_WINDOW);
    store().leave(screen);
    await wait(SCROLL_CALM_MS * 4);
    await left;
    // Left before the window was drawn: the rest was never asked for.
    expect(asks() - from).toBe(1);
    expect(store().notes).toEqual([]);
  });

  it('a growing list is shown again only once what has come has doubled, and once it is whole', async () => {
    stored = Array.from({ length: FIRST_WINDOW + 3 * LIST_SLICE + 5 }, (_, i) => note(`n${i}`, `Note ${i}`));
    const screen = store().reset();
    const lengths: number[] = [];
    const stop = useNotesStore.subscribe((s, before) => {
      if (s.notes !== before.notes && s.notes.length > 0) lengths.push(s.notes.length);
    });
    try {
      const shown = store().show({ projectId: null, tag: null });
      await wait(SCROLL_CALM_MS * 20);
      await shown;
    } finally {
      stop();
    }
    // Read: the window, then slices to 2,300, 4,300, 6,300 and the last 5; 4,300 is not twice 2,300.
    expect(lengths).toEqual([FIRST_WINDOW, FIRST_WINDOW + LIST_SLICE, FIRST_WINDOW + 3 * LIST_SLICE, stored.length]);
    expect(store().notes.map((n) => n.id)).toEqual(stored.map((n) => n.id));
    store().leave(screen);
  });

  it('a list read ahead as the screen is chosen is the one the screen shows: asked once, hearing changes meanwhile', async () => {
    // A screen showing notes keeps its own list until it is left.
    expect(store().readAhead(null)).toBeNull();
    unsubscribe();
    unsubscribe = () => undefined;
    store().leave(store().reset());
    const asks = () => callsOf(bridge, 'list_note_summaries').length;
    const before = asks();
    const ready = store().readAhead(null, 'b');
    expect(ready).not.toBeNull();
    expect(store().readAhead(null)).toBeNull();
    await ready;
    expect(store()).toMatchObject({ loaded: true });
    expect(store().work.id).toBe('b');
    // A note made before the screen takes the list is in it.
    bridge.deliver('note:created', note('c', 'Gamma', 'new', '2026-03-01T00:00:00+00:00'));
    const early = store().take(null);
    expect(early).not.toBeNull();
    // Taken once, and only by a screen of the same notes.
    expect(store().take(null)).toBeNull();
    await store().show({ projectId: null, tag: null }, 'b');
    await wait(0);
    expect(asks() - before).toBe(1);
    expect(store().notes.map((n) => n.id)).toEqual(['c', 'a', 'b']);
    expect(store().work).toMatchObject({ id: 'b', content: 'two', fromNote: true });
    // The subscription is the screen's now: let go, no change is heard.
    early!.unsubscribe();
    await wait(0);
    bridge.deliver('note:created', note('d', 'Delta', '', '2026-03-02T00:00:00+00:00'));
    expect(store().notes.map((n) => n.id)).toEqual(['c', 'a', 'b']);
    store().leave(early!.screen);
    expect(store()).toMatchObject({ loaded: false, notes: [], scope: null });
  });

  it('a list read ahead that no screen takes is let go, and a screen of other notes reads its own', async () => {
    unsubscribe();
    unsubscribe = () => undefined;
    store().leave(store().reset());
    await store().readAhead(null);
    expect(store().take('p1')).toBeNull();
    await wait(2000);
    expect(store()).toMatchObject({ loaded: false, notes: [], scope: null });
    // Nothing listens any more.
    bridge.deliver('note:created', note('c', 'Gamma', '', '2026-03-01T00:00:00+00:00'));
    expect(store().notes).toEqual([]);
    expect(store().take(null)).toBeNull();

    // Read ahead, then another screen starts: that one reads afresh.
    await store().readAhead(null);
    const screen = store().reset();
    expect(store().take(null)).toBeNull();
    const asked = callsOf(bridge, 'list_note_summaries').length;
    await store().show({ projectId: null, tag: null });
    expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(asked + 1);
    store().leave(screen);
  });

  it('a note untitled in all but white space carries the start of its text', () => {
    const long = note('u', ' \t', `${'é'.repeat(45)}\nrest`);
    expect(summaryOf(long).preview).toBe('é'.repeat(40));
    expect(summaryOf(note('t', 'Title', 'body')).preview).toBe('');
  });
});
