import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Note, NoteAttachment, NoteVersion } from '../../api/types';
import { summaryOf, useNotesStore } from '../../stores/notesStore';
import { useProjectsStore } from '../../stores/projectsStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { useAttachmentUpload } from './hooks/attachmentHooks';
import { useNoteLinks, useWikiLinks } from './hooks/linkHooks';
import { useNoteSearch, useTags } from './hooks/listHooks';
import { useNoteDelete, useNoteVersions } from './hooks/noteActionHooks';
import { useTasksFromNote } from './hooks/taskHooks';
import { useThumbnails } from './hooks/thumbnailHooks';
import { useNoteView, useTextAfterFirstFrame } from './hooks/viewHooks';

const note = (id: string, title = id, extra: Partial<Note> = {}): Note => ({
  id, project_id: null, title, content: '', created_at: '2026-01-01T00:00:00+00:00', updated_at: '2026-01-01T00:00:00+00:00', pinned: 0, ...extra,
});

let bridge: FakeBridge;
const initialNotes = useNotesStore.getState();
beforeEach(() => {
  bridge = installFakeBridge();
  useProjectsStore.setState({ projects: [project('p1', 'Work')], byId: { p1: project('p1', 'Work') }, loaded: true });
});
afterEach(() => {
  cleanup();
  removeBridge();
  vi.useRealTimers();
  useNotesStore.setState(initialNotes, true);
  useToastStore.setState({ toasts: [] });
});

const toastTitles = () => useToastStore.getState().toasts.map((t) => t.title);
/** The open note as the store holds it, with the store's own operations replaced where given. */
const openNote = (id: string | null, content = '', ops: Partial<typeof initialNotes> = {}) =>
  useNotesStore.setState({ work: { id, title: id ?? '', content, fromNote: true }, ...ops });

describe('the note view', () => {
  it('switches the reader and the graph, and shows a new note writable from any of them', () => {
    const { result } = renderHook(() => useNoteView());
    expect(result.current).toMatchObject({ mode: 'split', reader: false, graphShown: false, graphWhole: false });
    act(() => {
      result.current.setMode('preview');
      result.current.toggleReader();
      result.current.toggleGraph();
    });
    expect(result.current).toMatchObject({ mode: 'preview', reader: true, graphShown: true });
    act(() => result.current.showWritable());
    expect(result.current).toMatchObject({ mode: 'split', reader: false, graphShown: false });
    act(() => {
      result.current.setMode('edit');
      result.current.showWritable();
    });
    expect(result.current.mode).toBe('edit');
  });
});

describe('the text after the first frame', () => {
  it('waits for the list, then comes two frames later', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
    const { result, rerender } = renderHook(({ loaded }) => useTextAfterFirstFrame(loaded), { initialProps: { loaded: false } });
    act(() => void vi.advanceTimersToNextFrame());
    expect(result.current).toBe(false);
    rerender({ loaded: true });
    act(() => void vi.advanceTimersToNextFrame());
    expect(result.current).toBe(false);
    act(() => void vi.advanceTimersToNextFrame());
    expect(result.current).toBe(true);
  });
});

describe('the tags', () => {
  it('are asked at once, then again once the list has stayed a moment, a failure keeping the last', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let answer: unknown = [['ideas', 2]];
    answerCommands(bridge, { list_all_tags: () => answer });
    const { result, rerender } = renderHook(({ notes }) => useTags(notes, 'p1'), { initialProps: { notes: [summaryOf(note('a'))] } });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current).toEqual([['ideas', 2]]);
    answer = new Error('database busy');
    rerender({ notes: [summaryOf(note('a')), summaryOf(note('b'))] });
    rerender({ notes: [summaryOf(note('b'))] });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(callsOf(bridge, 'list_all_tags')).toEqual([{ projectId: 'p1' }, { projectId: 'p1' }]);
    expect(result.current).toEqual([['ideas', 2]]);
  });
});

describe('the search', () => {
  it('asks once the typing pauses, only for the last words, and a blank search matches nothing asked', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    answerCommands(bridge, { list_note_summaries: (a) => (a.query === 'plan' ? [note('n2')] : []) });
    const { result, rerender } = renderHook(({ q }) => useNoteSearch(q, null, 'ideas', []), { initialProps: { q: 'pl' } });
    rerender({ q: 'plan' });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(callsOf(bridge, 'list_note_summaries').map((a) => [a.query, a.tag])).toEqual([['plan', 'ideas']]);
    expect([...(result.current ?? [])]).toEqual(['n2']);
    rerender({ q: '  ' });
    expect(result.current).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(1);
  });
});

describe('the thumbnails', () => {
  it('are asked for rows not asked before, again after a failure, and all again once a note got an image', async () => {
    let fails = true;
    answerCommands(bridge, { list_note_thumbnails: (a) => (fails ? new Error('busy') : (a.noteIds as string[]).map((id) => [id, `data:${id}`])) });
    const { result } = renderHook(() => useThumbnails());
    act(() => result.current.askThumbnails(['a', 'b']));
    await act(flush);
    expect(result.current.thumbnails.size).toBe(0);
    fails = false;
    act(() => result.current.askThumbnails(['a', 'b']));
    act(() => result.current.askThumbnails(['a', 'b', 'c']));
    await act(flush);
    expect([...result.current.thumbnails.keys()]).toEqual(['a', 'b', 'c']);
    act(() => result.current.uploaded('z'));
    await act(flush);
    expect(callsOf(bridge, 'list_note_thumbnails').map((a) => a.noteIds)).toEqual([['a', 'b'], ['a', 'b'], ['c'], ['a', 'b', 'c', 'z']]);
    expect(result.current.thumbnails.get('z')).toBe('data:z');
  });
});

describe('the links of the open note', () => {
  it('reads its attachments and backlinks, forgets them for another note and keeps an old answer out', async () => {
    let release: () => void = () => {};
    answerCommands(bridge, {
      list_attachments: (a) => (a.noteId === 'n1' ? new Promise((r) => (release = () => r([{ id: 'att' }]))) : []),
      list_backlinks: (a) => (a.noteId === 'n2' ? [note('n1')] : []),
    });
    const { result, rerender } = renderHook(({ id }) => useNoteLinks(id), { initialProps: { id: 'n1' as string | null } });
    rerender({ id: 'n2' });
    await act(flush);
    release();
    await act(flush);
    expect(result.current.attachments).toEqual([]);
    expect(result.current.backlinks.map((b) => b.id)).toEqual(['n1']);
    rerender({ id: null });
    expect(result.current.backlinks).toEqual([]);
  });
});

describe('a dropped file', () => {
  const attachment = (a: Record<string, unknown>): NoteAttachment => ({
    id: `att-${a.filename as string}`, note_id: a.noteId as string, filename: a.filename as string, mime_type: 'image/png',
    size_bytes: 1, file_path: '/data/attachments/x.png', created_at: '',
  });

  it('is linked at the end of the open note; a refused one says so and the next still goes', async () => {
    answerCommands(bridge, { upload_attachment: (a) => (a.filename === 'bad.png' ? new Error('too large') : attachment(a)) });
    openNote('n1', 'Text');
    const setContent = vi.fn();
    useNotesStore.setState({ setContent });
    let listed: NoteAttachment[] = [];
    const uploaded = vi.fn();
    const { result } = renderHook(() => useAttachmentUpload((f) => (listed = f(listed)), uploaded));
    await act(() => result.current([new File(['x'], 'bad.png'), new File(['y'], 'ok.png')]));
    expect(toastTitles()).toEqual(['Could not attach \u2068bad.png\u2069']);
    expect(listed.map((a) => a.filename)).toEqual(['ok.png']);
    expect(setContent).toHaveBeenCalledWith(expect.stringMatching(/^Text.*ok\.png/s));
    expect(uploaded).toHaveBeenCalledWith('n1');
  });

  it('goes into the stored text of a note left while it was sent', async () => {
    const appendToStored = vi.fn(async () => {});
    openNote('n1', '', { appendToStored });
    answerCommands(bridge, {
      upload_attachment: (a) => {
        openNote('n2');
        return attachment(a);
      },
    });
    let listed: NoteAttachment[] = [];
    const { result } = renderHook(() => useAttachmentUpload((f) => (listed = f(listed)), () => {}));
    await act(() => result.current([new File(['x'], 'late.png')]));
    expect(appendToStored).toHaveBeenCalledWith('n1', expect.stringContaining('late.png'));
    expect(listed).toEqual([]);
  });
});

describe('a wiki link', () => {
  const opened: unknown[] = [];
  const heard = (e: Event) => opened.push({ kind: e.type, ...(e as CustomEvent).detail });
  beforeEach(() => {
    opened.length = 0;
    for (const type of ['nav:open-task', 'nav:open-note']) window.addEventListener(type, heard);
  });
  afterEach(() => {
    for (const type of ['nav:open-task', 'nav:open-note']) window.removeEventListener(type, heard);
  });

  it.each([
    ['a task by its title', '@report', [task('t9', 'Other'), task('t1', 'Report')], [], { kind: 'nav:open-task', id: 't1' }, []],
    ['a task by its best match', '@rep', [task('t9', 'Other')], [], { kind: 'nav:open-task', id: 't9' }, []],
    ['no task', '@none', [], [], undefined, ['No task matches']],
    ['a note of another project where it lives', 'Plan', [], [note('x', 'plan', { project_id: 'p2' })], { kind: 'nav:open-note', id: 'x', project_id: 'p2' }, []],
  ])('opens %s', async (_, link, tasks, elsewhere, request, toasts) => {
    answerCommands(bridge, { search_tasks: tasks, list_note_summaries: elsewhere });
    const { result } = renderHook(() => useWikiLinks(null, () => {}));
    await act(() => result.current(link));
    if (request) expect(opened[0]).toMatchObject(request);
    else expect(opened).toEqual([]);
    expect(toastTitles()).toEqual(toasts);
  });

  it('selects a listed note, else makes one of that title here', async () => {
    const select = vi.fn();
    const create = vi.fn(async (projectId: string | null, title: string) => note('new', title, { project_id: projectId }));
    useNotesStore.setState({ notes: [summaryOf(note('n1', 'First'))], select, create });
    answerCommands(bridge, { list_note_summaries: [] });
    const added: Note[] = [];
    const { result } = renderHook(() => useWikiLinks('p1', (n) => added.push(n)));
    await act(() => result.current('first'));
    expect(select).toHaveBeenCalledWith('n1');
    await act(() => result.current('Fresh idea'));
    expect(create).toHaveBeenCalledWith('p1', 'Fresh idea', '');
    expect(added.map((n) => n.title)).toEqual(['Fresh idea']);
  });
});

describe('tasks from a note', () => {
  it("makes the open checkboxes today's tasks of the screen's project, or of the first one", async () => {
    answerCommands(bridge, { create_task: (a) => task('t', (a.input as { title: string }).title) });
    for (const projectId of ['p7', null]) {
      const { result } = renderHook(() => useTasksFromNote(projectId));
      await act(() => result.current.extractCheckboxes('- [ ] one\n- [x] done\n- [ ] two'));
    }
    const made = callsOf(bridge, 'create_task').map((a) => a.input as { project_id: string; title: string });
    expect(made.map((t) => `${t.project_id}:${t.title}`)).toEqual(['p7:one', 'p7:two', 'p1:one', 'p1:two']);
  });

  it('says so when there is nothing to make or nowhere to put it', async () => {
    const { result } = renderHook(() => useTasksFromNote(null));
    await act(() => result.current.extractCheckboxes('no boxes'));
    useProjectsStore.setState({ projects: [], byId: {} });
    await act(() => result.current.extractCheckboxes('- [ ] one'));
    expect(await result.current.createActionTasks([{ title: 'x' } as never], null)).toBe(false);
    expect(toastTitles()).toEqual(['No checkboxes found', 'No project available to add tasks to', 'No project available to add tasks to']);
    expect(callsOf(bridge, 'create_task')).toEqual([]);
  });

  it("makes the AI's action items tasks of the note's project, and stops at the first refused", async () => {
    answerCommands(bridge, { create_task: (a) => ((a.input as { title: string }).title === 'bad' ? new Error('no') : task('t')) });
    const { result } = renderHook(() => useTasksFromNote(null));
    const items = [{ title: 'call', priority: 1 }, { title: 'bad' }, { title: 'never' }] as never[];
    expect(await act(() => result.current.createActionTasks(items.slice(0, 1), 'p2'))).toBe(true);
    expect(await act(() => result.current.createActionTasks(items, 'p2'))).toBe(false);
    const made = callsOf(bridge, 'create_task').map((a) => a.input as { project_id: string; title: string; priority: number });
    expect(made.map((t) => `${t.project_id}:${t.title}:${t.priority}`)).toEqual(['p2:call:1', 'p2:call:1', 'p2:bad:3']);
  });
});

describe('the versions', () => {
  const version: NoteVersion = { id: 'v1', note_id: 'n1', title: 'Old', content: 'old', created_at: '2026-01-05T09:30:00+00:00' };

  it('are listed on open and closed once one is put back; a refused restore keeps them open', async () => {
    answerCommands(bridge, { list_note_versions: [version] });
    let refuse = true;
    const restore = vi.fn(async () => {
      if (refuse) throw new Error('gone');
    });
    useNotesStore.setState({ restore });
    const { result } = renderHook(() => useNoteVersions('n1'));
    await act(() => result.current.open());
    expect(result.current.versions).toEqual([version]);
    await act(() => result.current.restore(version));
    expect(result.current.versions).toEqual([version]);
    refuse = false;
    await act(() => result.current.restore(version));
    expect(restore).toHaveBeenLastCalledWith('n1', 'v1');
    expect(result.current.versions).toBeNull();
  });
});

describe('deleting the open note', () => {
  it('closes the question once deleted; a refused delete says why and keeps it open', async () => {
    let refuse = true;
    const remove = vi.fn(async () => {
      if (refuse) throw { kind: 'internal', message: 'disk full' };
    });
    openNote('n1', '', { remove });
    const { result } = renderHook(() => useNoteDelete());
    act(() => result.current.ask());
    await act(() => result.current.confirm());
    expect(result.current.asking).toBe(true);
    expect(toastTitles()).toEqual(['Could not delete the note']);
    refuse = false;
    await act(() => result.current.confirm());
    expect(remove).toHaveBeenLastCalledWith('n1');
    expect(result.current.asking).toBe(false);
  });
});
