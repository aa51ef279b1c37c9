import { EditorView } from '@codemirror/view';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Note, NoteAttachment } from '../../api/types';
import { TUTORIAL_SEEN_KEY } from '../../components/tutorial/tutorials';
import { localDay } from '../../lib/dates';
import { useProjectsStore } from '../../stores/projectsStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { noteSlice, project, task } from '../../test/fixtures';
import { stubLayout } from '../../test/layout';
import { prefetchScreenData } from '../../app/startData';
import { META_KEY } from './noteMeta';
import { FIRST_WINDOW, LIST_SLICE, summaryOf } from '../../stores/notesStore';
import { NotesScreen, SAVE_DELAY_MS } from './NotesScreen';
import { GRAPH_LIMIT } from './notesModel';
import { warmNotesTree } from './tree/warmNotesTree';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const note = (id: string, title: string, content = '', extra: Partial<Note> = {}): Note => ({
  id, project_id: null, title, content, created_at: '2026-01-01T00:00:00+00:00',
  updated_at: '2026-01-0' + (id.length % 9 + 1) + 'T00:00:00+00:00', pinned: 0, ...extra,
});

let bridge: FakeBridge;
let stored: Note[];
let saveFails: boolean;
let graphAnswer: (args: Record<string, unknown>) => unknown;

stubLayout();

beforeEach(() => {
  bridge = installFakeBridge();
  localStorage.setItem(TUTORIAL_SEEN_KEY, '{"notes":true}');
  saveFails = false;
  graphAnswer = () => ({ nodes: [], edges: [] });
  stored = [
    note('n1', 'First', 'Hello #Ideas and [[second]] and [[@report]]'),
    note('n2', 'Second', '# Top\n\n## Sub\n\ntext'),
  ];
  useProjectsStore.setState({ projects: [project('p1', 'Work')], byId: { p1: project('p1', 'Work') }, loaded: true });
  answerCommands(bridge, {
    list_note_summaries: (a) =>
      noteSlice(
        stored
          .filter((n) => a.tag === null || n.content.toLowerCase().includes(`#${a.tag as string}`))
          .filter((n) => a.projectId === null || n.project_id === a.projectId)
          .filter((n) => a.query === null || `${n.title}\n${n.content}`.toLowerCase().includes((a.query as string).toLowerCase()))
          .map(summaryOf),
        a,
      ),
    get_note: (a) => stored.find((n) => n.id === a.id) ?? new Error('not found'),
    list_all_tags: () => [['ideas', 1]],
    list_note_thumbnails: () => [],
    list_attachments: () => [],
    get_notes_graph: (a) => graphAnswer(a),
    list_backlinks: (a) => (a.noteId === 'n2' ? [stored[0]] : []),
    update_note: (a) => {
      if (saveFails) return new Error('disk full');
      const patch = a.patch as { title: string; content: string };
      stored = stored.map((n) => (n.id === a.id ? { ...n, ...patch, updated_at: '2026-02-01T10:00:00+00:00' } : n));
      return stored.find((n) => n.id === a.id);
    },
    create_note: (a) => {
      const input = a.input as { title: string; content: string; project_id: string | null };
      const made = note(`new${stored.length}`, input.title, input.content, { project_id: input.project_id });
      stored = [made, ...stored];
      return made;
    },
    pin_note: (a) => {
      stored = stored.map((n) => (n.id === a.id ? { ...n, pinned: a.pinned ? 1 : 0 } : n));
      return stored.find((n) => n.id === a.id);
    },
    delete_note: (a) => {
      stored = stored.filter((n) => n.id !== a.id);
      return null;
    },
    list_note_versions: () => [
      { id: 'v1', note_id: 'n1', title: 'Old title', content: 'old text', created_at: '2026-01-05T09:30:00+00:00' },
    ],
    restore_note_version: (a) => {
      stored = stored.map((n) => (n.id === a.noteId ? { ...n, title: 'Old title', content: 'old text' } : n));
      return stored.find((n) => n.id === a.noteId);
    },
    search_tasks: (a) => (a.query === 'report' ? [task('t9', 'Other'), task('t1', 'Report')] : []),
    create_task: (a) => task('t-new', (a.input as { title: string }).title),
    carry_over_journal_items: () => ['open one', 'open two'],
    upload_attachment: (a): NoteAttachment => ({
      id: 'att1', note_id: a.noteId as string, filename: a.filename as string, mime_type: 'image/png',
      size_bytes: (a.data as number[]).length, file_path: '/data/attachments/x.png', created_at: '',
    }),
  });
});

afterEach(() => {
  cleanup();
  removeBridge();
  localStorage.clear();
  vi.useRealTimers();
  useToastStore.setState({ toasts: [] });
});

const titleInput = () => screen.getByLabelText('Note title') as HTMLInputElement;
const rowOf = (id: string) => document.querySelector(`[data-note="${id}"]`) as HTMLElement;
const editorView = () => EditorView.findFromDOM(screen.getByTestId('markdown-editor').querySelector('.cm-editor') as HTMLElement)!;
const toastTitles = () => useToastStore.getState().toasts.map((t) => t.title);

describe('NotesScreen', () => {
  it('lists every note and selects the first, or the note asked for', async () => {
    const { unmount } = render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    expect(callsOf(bridge, 'list_note_summaries')[0]).toEqual({ projectId: null, scope: null, tag: null, query: null, limit: FIRST_WINDOW });
    expect(callsOf(bridge, 'list_all_tags')[0]).toEqual({ projectId: null });
    unmount();

    // A project's screen lists that project's notes, and counts their tags alone.
    stored = stored.map((n) => ({ ...n, project_id: 'p1' }));
    render(<NotesScreen projectId="p1" initialNoteId="n2" />);
    await waitFor(() => expect(titleInput().value).toBe('Second'));
    expect(callsOf(bridge, 'list_note_summaries').at(-1)).toEqual({ projectId: 'p1', scope: null, tag: null, query: null, limit: FIRST_WINDOW });
    expect(callsOf(bridge, 'list_all_tags').at(-1)).toEqual({ projectId: 'p1' });
    expect(screen.getByTestId('note-counts').textContent).toBe('5 words · 19 chars · ~1 min read');
    expect(within(screen.getByTestId('outline')).getAllByRole('button').map((b) => b.textContent)).toEqual(['Top', 'Sub']);
  });

  it('draws the list read ahead as the screen was chosen at its first draw, and asks for it once', async () => {
    await act(async () => {
      await prefetchScreenData({ kind: 'notes' });
    });
    render(<NotesScreen projectId={null} />);
    // The rows are there from the first draw, not after a round of effects and a read.
    expect(rowOf('n1')).not.toBeNull();
    expect(screen.queryByTestId('notes-loading')).toBeNull();
    await waitFor(() => expect(titleInput().value).toBe('First'));
    expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(1);
  });

  it('warms the tree where nothing shows, asking and keeping nothing', () => {
    const page = document.body.innerHTML;
    const kept = JSON.stringify({ ...localStorage });
    act(() => warmNotesTree());
    expect(document.body.innerHTML).toBe(page);
    expect(JSON.stringify({ ...localStorage })).toBe(kept);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  it('saves 1.5 s after the last change, and at once when another note is picked', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));

    await user.type(titleInput(), ' draft');
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS - 200));
    await user.type(titleInput(), '!');
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS - 200));
    expect(callsOf(bridge, 'update_note')).toEqual([]);
    act(() => vi.advanceTimersByTime(300));
    await waitFor(() => expect(callsOf(bridge, 'update_note')).toHaveLength(1));
    expect(callsOf(bridge, 'update_note')[0]).toEqual({ id: 'n1', patch: { title: 'First draft!', content: stored[0].content } });

    // Text typed into the body and left at once is saved before the other note shows.
    act(() => editorView().dispatch({ changes: { from: 0, insert: 'New line\n' } }));
    await user.click(rowOf('n2'));
    await waitFor(() => expect(callsOf(bridge, 'update_note')).toHaveLength(2));
    expect(callsOf(bridge, 'update_note')[1]).toMatchObject({ id: 'n1', patch: { title: 'First draft!' } });
    expect((callsOf(bridge, 'update_note')[1].patch as { content: string }).content.startsWith('New line\n')).toBe(true);
    expect(titleInput().value).toBe('Second');
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS * 2));
    expect(callsOf(bridge, 'update_note')).toHaveLength(2);
  });

  it.each([
    ['the window is hidden', () => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    }],
    ['the page goes away', () => window.dispatchEvent(new Event('pagehide'))],
  ])('sends the change waiting for its save at once when %s', async (_, leave) => {
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    // The clock stands still from here: nothing but the event can send the change.
    vi.useFakeTimers();
    try {
      fireEvent.change(titleInput(), { target: { value: 'First, hidden' } });
      await act(() => vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 500));
      expect(callsOf(bridge, 'update_note')).toEqual([]);
      act(leave);
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(callsOf(bridge, 'update_note')).toEqual([{ id: 'n1', patch: { title: 'First, hidden', content: stored[0].content } }]);
    } finally {
      delete (document as { visibilityState?: unknown }).visibilityState;
    }
  });

  it('keeps the text and says so when a save fails, and saves again on the next change', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    saveFails = true;
    await user.type(titleInput(), ' lost?');
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', expect.stringContaining('Not saved: disk full'));
    expect(titleInput().value).toBe('First lost?');

    // Leaving and coming back shows the unsaved text, which is then saved.
    await user.click(rowOf('n2'));
    saveFails = false;
    await user.click(rowOf('n1'));
    expect(titleInput().value).toBe('First lost?');
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS));
    await waitFor(() => expect(stored.find((n) => n.id === 'n1')!.title).toBe('First lost?'));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it('asks before deleting, then shows the next note', async () => {
    const user = userEvent.setup();
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    await user.click(screen.getByRole('button', { name: 'Delete note' }));
    const dialog = await screen.findByTestId('confirm-dialog');
    expect(dialog.textContent).toContain('This permanently removes the note and all its version history.');
    expect(callsOf(bridge, 'delete_note')).toEqual([]);
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(titleInput().value).toBe('Second'));
    expect(callsOf(bridge, 'delete_note')).toEqual([{ id: 'n1' }]);
    expect(rowOf('n1')).toBeNull();
  });

  it('restores a version without saving again', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    await user.click(screen.getByRole('button', { name: 'Version history' }));
    const version = await screen.findByTestId('version');
    expect(version.textContent).toContain('Old title');
    await user.click(within(version).getByRole('button', { name: 'Restore' }));
    await waitFor(() => expect(titleInput().value).toBe('Old title'));
    expect(callsOf(bridge, 'restore_note_version')).toEqual([{ noteId: 'n1', versionId: 'v1' }]);
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS * 2));
    expect(callsOf(bridge, 'update_note')).toEqual([]);
    expect(screen.queryByTestId('version')).toBeNull();
  });

  it('follows wiki links to notes and tasks, and tags to their notes', async () => {
    const user = userEvent.setup();
    const opened: unknown[] = [];
    const onTask = (e: Event) => opened.push((e as CustomEvent).detail);
    window.addEventListener('nav:open-task', onTask);
    render(<NotesScreen projectId={null} />);
    const preview = await screen.findByTestId('note-preview');
    await waitFor(() => expect(preview.querySelector('[data-wiki]')).not.toBeNull());

    await user.click(within(preview).getByText('@report'));
    await waitFor(() => expect(opened).toEqual([{ id: 't1' }]));
    window.removeEventListener('nav:open-task', onTask);

    await user.click(within(preview).getByText('second'));
    await waitFor(() => expect(titleInput().value).toBe('Second'));
    expect(callsOf(bridge, 'create_note')).toEqual([]);
    // The backlink leads back.
    await user.click(screen.getByRole('button', { name: 'Backlinks (1)' }));
    await user.click(within(screen.getByTestId('backlinks')).getByRole('button', { name: 'First' }));
    await waitFor(() => expect(titleInput().value).toBe('First'));

    // The preview follows the editor a render later.
    await user.click(await within(screen.getByTestId('note-preview')).findByText('#Ideas'));
    await waitFor(() => expect(callsOf(bridge, 'list_note_summaries').at(-1)).toEqual({ projectId: null, scope: null, tag: 'ideas', query: null, limit: LIST_SLICE }));
    await waitFor(() => expect(rowOf('n2')).toBeNull());
  });

  it("keeps a project's tag filter to that project's notes", async () => {
    // The fake lists every note; the tag's answer spans projects as the back end's does.
    stored = [note('n1', 'Ours', 'a #ideas', { project_id: 'p1' }), note('n3', 'Theirs', 'b #ideas', { project_id: 'p2' })];
    const user = userEvent.setup();
    render(<NotesScreen projectId="p1" />);
    await waitFor(() => expect(titleInput().value).toBe('Ours'));
    await user.click(await within(await screen.findByTestId('note-preview')).findByText('#ideas'));
    await waitFor(() => expect(callsOf(bridge, 'list_note_summaries').at(-1)).toEqual({ projectId: 'p1', scope: null, tag: 'ideas', query: null, limit: LIST_SLICE }));
    await waitFor(() => expect(rowOf('n3')).toBeNull());
    expect(rowOf('n1')).not.toBeNull();
  });

  it('makes a note for a wiki link to a title not listed, and toasts for a task link without match', async () => {
    stored = [note('n1', 'Start', 'see [[Meeting]] and [[@nothing]]', { project_id: 'p1' })];
    const user = userEvent.setup();
    render(<NotesScreen projectId="p1" />);
    const preview = await screen.findByTestId('note-preview');
    await user.click(await within(preview).findByText('@nothing'));
    await waitFor(() => expect(toastTitles()).toEqual(['No task matches']));
    await user.click(within(preview).getByText('Meeting'));
    await waitFor(() => expect(titleInput().value).toBe('Meeting'));
    expect(callsOf(bridge, 'create_note')).toEqual([{ input: { project_id: 'p1', title: 'Meeting', content: '' } }]);
  });

  it('says there are no notes yet when there are none', async () => {
    stored = [];
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(1));
    await waitFor(() => expect(screen.getByTestId('notes-none').textContent).not.toBe('Loading notes…'));
    expect(screen.getByTestId('notes-none').textContent).toBe('No notes yet. Create one to start writing.');
  });

  it("opens a linked note of another project where it lives instead of making it again", async () => {
    stored = [note('n1', 'Start', 'see [[Plan]]', { project_id: 'p1' }), note('o1', 'plan', 'elsewhere', { project_id: 'p2' })];
    const answer = bridge.invoke.getMockImplementation()!;
    // The project's list holds only its own notes; the list of all notes holds both.
    bridge.invoke.mockImplementation(async (cmd, args) =>
      cmd === 'list_note_summaries' && args?.projectId
        ? stored.filter((n) => n.project_id === args.projectId).map(summaryOf)
        : answer(cmd, args),
    );
    const opened: unknown[] = [];
    const onOpen = (e: Event) => opened.push((e as CustomEvent).detail);
    window.addEventListener('nav:open-note', onOpen);
    const user = userEvent.setup();
    render(<NotesScreen projectId="p1" />);
    const preview = await screen.findByTestId('note-preview');
    await user.click(await within(preview).findByText('Plan'));
    await waitFor(() => expect(opened).toEqual([{ id: 'o1', project_id: 'p2' }]));
    window.removeEventListener('nav:open-note', onOpen);
    expect(callsOf(bridge, 'create_note')).toEqual([]);
  });

  it('shows written HTML as text and drops unsafe link targets', async () => {
    stored = [note('n1', 'Raw', '<img src=x onerror="alert(1)"> [bad](javascript:alert(1)) [good](https://example.org)\n\n- [ ] box')];
    render(<NotesScreen projectId={null} />);
    const preview = await screen.findByTestId('note-preview');
    await waitFor(() => expect(preview.textContent).toContain('<img src=x onerror="alert(1)">'));
    expect(preview.querySelector('img')).toBeNull();
    const links = [...preview.querySelectorAll('a[href]')].map((a) => a.getAttribute('href'));
    expect(links).toEqual(['', 'https://example.org']);
    expect((preview.querySelector('input[type=checkbox]') as HTMLInputElement).disabled).toBe(true);
    // Its item has the checkbox and no bullet.
    expect(preview.querySelector('input[type=checkbox]')!.closest('li')!.classList.contains('list-none')).toBe(true);
  });

  it('moves a pinned note to the top', async () => {
    const user = userEvent.setup();
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(rowOf('n2')).not.toBeNull());
    await user.click(within(rowOf('n2')).getByRole('button', { name: 'Pin "\u2068Second\u2069"' }));
    await waitFor(() => expect(document.querySelector('[data-note]')?.getAttribute('data-note')).toBe('n2'));
    expect(callsOf(bridge, 'pin_note')).toEqual([{ id: 'n2', pinned: true }]);
    expect(within(rowOf('n2')).getByRole('button', { name: 'Unpin "\u2068Second\u2069"' })).toBeTruthy();
  });

  it('turns open checkboxes into tasks for today', async () => {
    stored = [note('n1', 'Plan', '- [ ] one\n- [x] done\n* [ ] two\n  - [ ] nested')];
    const user = userEvent.setup();
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('Plan'));
    await user.click(screen.getByRole('button', { name: 'Extract checkboxes to tasks' }));
    await waitFor(() => expect(toastTitles()).toEqual(['Created 2 tasks in Work']));
    expect(callsOf(bridge, 'create_task')).toEqual([
      { input: { project_id: 'p1', title: 'one', scheduled_for_date: localDay() } },
      { input: { project_id: 'p1', title: 'two', scheduled_for_date: localDay() } },
    ]);
  });

  it('keeps a note made while the first list is still on its way, open and saving', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    // The list read before the note existed answers only after it was made.
    let answerList: (notes: Note[]) => void = () => {};
    const before = [...stored];
    bridge.invoke.mockImplementationOnce(() => new Promise((resolve) => (answerList = resolve as (notes: Note[]) => void)));
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(1));
    await user.click(screen.getByRole('button', { name: 'New note' }));
    await user.click(await screen.findByRole('menuitem', { name: 'Blank note' }));
    await waitFor(() => expect(titleInput().value).toBe(''));
    await user.type(titleInput(), 'Plans');
    await act(async () => answerList(before.map(summaryOf) as unknown as Note[]));

    expect(titleInput().value).toBe('Plans');
    const made = callsOf(bridge, 'create_note');
    expect(made).toHaveLength(1);
    expect(rowOf('new2')).not.toBeNull();
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS));
    await waitFor(() => expect(stored.find((n) => n.id === 'new2')?.title).toBe('Plans'));
  });

  it('shows a new note to write in: selected and in view below many pinned notes, in an editor, the focus in its title', async () => {
    const scrolled: number[] = [];
    const had = HTMLElement.prototype.scrollTo;
    HTMLElement.prototype.scrollTo = function (this: HTMLElement, options?: ScrollToOptions | number) {
      if (typeof options === 'object') scrolled.push(options.top ?? 0);
    } as typeof had;
    // A list taller than its box, as laid out.
    const tall = vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockReturnValue(100_000);
    const high = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    try {
      stored = Array.from({ length: 300 }, (_, i) => note(`p${i}`, `Pinned ${i}`, '', { pinned: 1 }));
      const user = userEvent.setup();
      render(<NotesScreen projectId={null} />);
      await waitFor(() => expect(titleInput().value).toBe('Pinned 0'));
      await user.click(screen.getByRole('button', { name: 'Preview' }));
      await user.click(screen.getByRole('button', { name: 'New note' }));
      await user.click(await screen.findByRole('menuitem', { name: 'Blank note' }));
      await waitFor(() => expect(titleInput().value).toBe(''));
      // Below the 300 pinned notes, 28 px each: the list was scrolled down to its row.
      await waitFor(() => expect(Math.max(0, ...scrolled)).toBeGreaterThan(250 * 28));
      expect(screen.getByRole('button', { name: 'Split' }).getAttribute('aria-pressed')).toBe('true');
      expect(screen.getByTestId('markdown-editor')).toBeTruthy();
      expect(document.activeElement).toBe(titleInput());
    } finally {
      HTMLElement.prototype.scrollTo = had;
      tall.mockRestore();
      high.mockRestore();
    }
  });

  it('starts a journal with the open items of the last one', async () => {
    const user = userEvent.setup();
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    await user.click(screen.getByRole('button', { name: 'New note' }));
    await user.click(await screen.findByRole('menuitem', { name: 'Daily journal' }));
    await waitFor(() => expect(callsOf(bridge, 'create_note')).toHaveLength(1));
    const { input } = callsOf(bridge, 'create_note')[0] as { input: { title: string; content: string } };
    expect(input.title).toBe(`Journal · ${localDay()}`);
    expect(input.content).toMatch(/^# .+\n\n## Carried over\n- \[ \] open one\n- \[ \] open two\n\n## What I'm doing\n/);
    await waitFor(() => expect(titleInput().value).toBe(input.title));
  });

  it('makes a folder with a blank note in it', async () => {
    const user = userEvent.setup();
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    await user.click(screen.getByRole('button', { name: 'New folder' }));
    await user.type(await screen.findByLabelText('Folder name'), 'Q1/Q2{Enter}');
    await waitFor(() => expect(document.querySelector('[data-folder="Q1 Q2"]')).not.toBeNull());
    const made = callsOf(bridge, 'create_note')[0] as { input: { title: string } };
    expect(made.input.title).toBe('');
    const meta = JSON.parse(localStorage.getItem(META_KEY) ?? '{}') as Record<string, { folder: string }>;
    expect(Object.values(meta)).toEqual([{ folder: 'Q1 Q2' }]);
    // The folder opened and holds the new note, which is selected.
    expect(document.querySelector('[data-folder="Q1 Q2"] [aria-expanded]')?.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByTestId('folder-picker').textContent).toContain('Q1 Q2');
  });

  it('uploads a dropped image and links it at the end of the note', async () => {
    const user = userEvent.setup();
    stored = [note('n1', 'Pics', 'Body')];
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('Pics'));
    await user.click(screen.getByRole('button', { name: 'Edit' }));
    // The editor is drawn after the click's frame; a file dropped before lands nowhere.
    const view = await waitFor(() => {
      const drawn = editorView();
      expect(drawn?.contentDOM).toBeTruthy();
      return drawn;
    });
    const file = new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: 'image/png' });
    fireEvent.drop(view.contentDOM, { dataTransfer: { files: [file], types: ['Files'] } });
    await waitFor(() => expect(editorView().state.doc.toString()).toBe('Body\n\n![shot.png](attachment://att1)\n'));
    const [sent] = callsOf(bridge, 'upload_attachment') as { noteId: string; filename: string; data: Uint8Array }[];
    expect([sent.noteId, sent.filename, Array.from(sent.data)]).toEqual(['n1', 'shot.png', [137, 80, 78, 71]]);
  });

  it('mounts only the rows near the screen of a long list, which comes in slices to its last note', async () => {
    const count = FIRST_WINDOW + 2 * LIST_SLICE + 7;
    stored = Array.from({ length: count }, (_, i) => note(`m${i}`, `Note ${i}`));
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).not.toBe(''));
    const rows = document.querySelectorAll('[data-note]').length;
    expect(rows).toBeGreaterThan(0);
    expect(rows).toBeLessThan(200);
    await waitFor(() => expect(callsOf(bridge, 'list_note_summaries')).toHaveLength(4));
    expect(callsOf(bridge, 'list_note_summaries').map((a) => [a.limit, (a.after as { id: string } | undefined)?.id])).toEqual([
      [FIRST_WINDOW, undefined],
      [LIST_SLICE, `m${FIRST_WINDOW - 1}`],
      [LIST_SLICE, `m${FIRST_WINDOW + LIST_SLICE - 1}`],
      [LIST_SLICE, `m${FIRST_WINDOW + 2 * LIST_SLICE - 1}`],
    ]);
    // Thumbnails are asked for the rows on screen, once they stay, not for the whole list.
    await waitFor(() => expect(callsOf(bridge, 'list_note_thumbnails').length).toBeGreaterThan(0));
    const asked = callsOf(bridge, 'list_note_thumbnails').flatMap((a) => a.noteIds as string[]);
    expect(asked.length).toBeLessThan(200);

    // The last note of the list, asked for, is selected once its slice has come.
    cleanup();
    render(<NotesScreen projectId={null} initialNoteId={`m${count - 1}`} />);
    await waitFor(() => expect(titleInput().value).toBe(`Note ${count - 1}`));
    expect(document.querySelectorAll('[data-note]').length).toBeLessThan(200);
  });
});

describe('notes graph', () => {
  const graph = (nodes: string[], total?: number) => ({
    nodes: nodes.map((id) => ({ id, title: stored.find((n) => n.id === id)?.title ?? id, project_id: null })),
    edges: [{ source: 'n1', target: 'n2' }],
    ...(total === undefined ? {} : { total }),
  });

  it("shows the open note's links, says how many notes it leaves out and opens a note from it", async () => {
    graphAnswer = (a) => (a.noteId === 'n1' ? graph(['n1', 'n2'], 50000) : graph(['n2', 'n1'], 50000));
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    fireEvent.click(screen.getByRole('button', { name: 'Toggle graph' }));
    await screen.findByTestId('notes-graph');
    expect(callsOf(bridge, 'get_notes_graph').at(-1)).toEqual({ projectId: null, noteId: 'n1', limit: GRAPH_LIMIT });
    expect(screen.getByTestId('graph-caption').textContent).toBe('This note and 1 linked note; 49,998 of 50,000 notes left out.');
    // The whole notebook: its most linked notes.
    fireEvent.click(screen.getByRole('button', { name: 'All notes' }));
    await waitFor(() => expect(screen.getByTestId('graph-caption').textContent).toBe('The 2 most linked of 50,000 notes; 49,998 left out.'));
    expect(callsOf(bridge, 'get_notes_graph').at(-1)).toEqual({ projectId: null, noteId: null, limit: GRAPH_LIMIT });
    expect(screen.getByRole('button', { name: 'All notes' }).getAttribute('aria-pressed')).toBe('true');
    const list = screen.getByRole('list', { name: 'Notes in the graph' });
    expect(within(list).getByRole('button', { name: 'First' }).getAttribute('aria-current')).toBe('true');
    fireEvent.click(within(list).getByRole('button', { name: 'Second' }));
    await waitFor(() => expect(titleInput().value).toBe('Second'));
    expect(screen.queryByTestId('notes-graph')).toBeNull();
  });

  it('says so when the graph cannot be read, and reads it again on Retry', async () => {
    let fails = true;
    graphAnswer = () => (fails ? new Error('database error: disk I/O error') : graph(['n1', 'n2']));
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    fireEvent.click(screen.getByRole('button', { name: 'Toggle graph' }));
    await screen.findByTestId('graph-failed');
    expect(screen.queryByTestId('graph-empty')).toBeNull();
    fails = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByTestId('notes-graph');
    // Everything is shown: nothing to say about notes left out.
    expect(screen.queryByTestId('graph-caption')).toBeNull();
  });
});

describe('NoteMarkdown', () => {
  it('keeps the unchanged parts of a note when its text changes, and calls the newest tag handler', async () => {
    const { NoteMarkdown } = await import('../../components/markdown/NoteMarkdown');
    const first = vi.fn();
    const second = vi.fn();
    const { container, rerender } = render(<NoteMarkdown text={'One #alpha\n\nTwo'} onTag={first} />);
    const para = container.querySelector('p');
    rerender(<NoteMarkdown text={'One #alpha\n\nTwo, edited'} onTag={second} />);
    expect(container.querySelector('p')).toBe(para);
    fireEvent.click(screen.getByText('#alpha'));
    expect(second).toHaveBeenCalledWith('alpha');
    expect(first).not.toHaveBeenCalled();
  });
});

describe('the notes list by keyboard', () => {
  const active = () => document.activeElement as HTMLElement;

  it('is one Tab stop after one for the tags; the arrows and Space choose a note and the focus stays', async () => {
    const user = userEvent.setup();
    render(<NotesScreen projectId={null} />);
    await waitFor(() => expect(titleInput().value).toBe('First'));
    const list = screen.getByRole('list', { name: 'Notes' });
    const tags = screen.getByRole('group', { name: 'Filter by tag' });
    for (let i = 0; i < 30 && !tags.contains(active()); i++) await user.tab();
    await user.tab();
    expect(list.contains(active())).toBe(true);
    expect(active()).toBe(within(rowOf('n1')).getByRole('button', { name: 'First' }));
    expect(active().getAttribute('aria-current')).toBe('true');
    await user.keyboard('{ArrowDown}');
    expect(active()).toBe(within(rowOf('n2')).getByRole('button', { name: 'Second' }));
    await user.keyboard(' ');
    await waitFor(() => expect(titleInput().value).toBe('Second'));
    expect(active()).toBe(within(rowOf('n2')).getByRole('button', { name: 'Second' }));
    // Tab reaches the row's pin, then leaves the list.
    await user.tab();
    expect(active()).toBe(within(rowOf('n2')).getByRole('button', { name: 'Pin "\u2068Second\u2069"' }));
    await user.tab();
    expect(list.contains(active())).toBe(false);
    expect(list.querySelectorAll('button button, [role=treeitem] button')).toHaveLength(0);
  });
});
