import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Note, Task } from '../../api/types';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { useProjectsStore } from '../../stores/projectsStore';
import { CommandPalette } from './CommandPalette';
import {
  createLatestSearch,
  filterPalette,
  groupBySection,
  moveSelection,
  noteResultTitle,
  PALETTE_ENTRIES,
  type SearchResults,
} from './paletteModel';
import { SearchDialog } from './SearchDialog';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const note = (id: string, title: string, content = '', extra: Partial<Note> = {}): Note => ({
  id, project_id: null, title, content, created_at: '', updated_at: '', pinned: 0, ...extra,
});

/** A promise settled from outside, to answer searches in any order. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('palette filter', () => {
  it.each([
    ['', PALETTE_ENTRIES.map((e) => e.label)],
    ['notif', ['Go to Notifications']],
    ['  NOTIF ', ['Go to Notifications']],
    ['disk', ['Reload tasks']],
    ['quick', ['New task']],
    ['ctrl+k', ['Open AI chat']],
    ['keep awake', ['Go to Coffee (keep awake)']],
    ['go to re', ['Go to Reports', 'Go to Recurring rules']],
    ['zzz', []],
  ])('%j keeps %j', (query, labels) => {
    expect(filterPalette(PALETTE_ENTRIES, query).map((e) => e.label)).toEqual(labels);
  });

  it('groups by section in the order of first items', () => {
    expect(groupBySection(PALETTE_ENTRIES).map((g) => [g.section, g.items.length])).toEqual([
      ['Navigate', 17],
      ['Create', 1],
      ['Action', 5],
    ]);
  });

  it.each([
    [0, 'ArrowDown', 2, 1],
    [1, 'ArrowDown', 2, 1],
    [0, 'ArrowUp', 2, 0],
    [1, 'ArrowUp', 2, 0],
    [0, 'ArrowDown', 0, 0],
    [1, 'Tab', 2, 1],
  ])('from %i, %s over %i items goes to %i', (from, key, count, to) => {
    expect(moveSelection(from, key, count)).toBe(to);
  });
});

describe('note result titles', () => {
  it.each([
    [{ title: ' Plan ', content: 'x' }, 'Plan'],
    [{ title: '', content: 'First line\nsecond' }, 'First line'],
    [{ title: '', content: `${'a'.repeat(70)}\n` }, 'a'.repeat(60)],
    [{ title: '', content: '\nbody after a blank line' }, 'Untitled'],
    [{ title: '', content: '' }, 'Untitled'],
  ])('%j reads %j', (n, expected) => {
    expect(noteResultTitle(n)).toBe(expected);
  });
});

describe('latest search', () => {
  it('never lets an older answer replace a newer query', async () => {
    const answers: Record<string, ReturnType<typeof deferred<Task[]>>> = { ab: deferred(), abc: deferred() };
    const shown: SearchResults[] = [];
    const search = createLatestSearch(
      { searchTasks: (q) => answers[q].promise, searchNotes: () => Promise.resolve([]) },
      (r) => shown.push(r),
    );
    const first = search.run('ab');
    const second = search.run(' abc ');
    answers.abc.resolve([task('new')]);
    await second;
    answers.ab.resolve([task('old')]);
    await first;
    expect(shown.map((r) => r.tasks.map((t) => t.id))).toEqual([['new']]);
  });

  it('treats a failed half as empty, clears on an empty query, and drops answers once cancelled', async () => {
    const shown: SearchResults[] = [];
    const search = createLatestSearch(
      { searchTasks: () => Promise.reject(new Error('bad')), searchNotes: () => Promise.resolve([note('n', 'N')]) },
      (r) => shown.push(r),
    );
    await search.run('x');
    expect(shown.at(-1)).toEqual({ tasks: [], notes: [note('n', 'N')] });
    await search.run('   ');
    expect(shown.at(-1)).toEqual({ tasks: [], notes: [] });
    const late = search.run('y');
    search.cancel();
    await late;
    expect(shown).toHaveLength(2);
  });
});

let bridge: FakeBridge;
const initialProjects = useProjectsStore.getState();
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  cleanup();
  removeBridge();
  useProjectsStore.setState(initialProjects, true);
  vi.useRealTimers();
});

const inputOf = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;

describe('CommandPalette', () => {
  const renderPalette = () => {
    const props = { onClose: vi.fn(), onNavigate: vi.fn(), onQuickAdd: vi.fn(), onOpenChat: vi.fn() };
    render(<CommandPalette open {...props} />);
    return props;
  };
  const field = () => screen.getByRole('combobox', { name: 'Command' }) as HTMLInputElement;
  const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
  const key = (k: string) => fireEvent.keyDown(field(), { key: k });
  const selectedLabel = () => screen.getByRole('option', { selected: true }).textContent;

  it('shows "No matches." when nothing fits, and Enter then does nothing', () => {
    const props = renderPalette();
    expect(field().placeholder).toBe('Type a command…  Ctrl+Shift+P');
    type('no such command');
    expect(screen.getByText('No matches.')).toBeTruthy();
    key('Enter');
    expect(props.onNavigate).not.toHaveBeenCalled();
    expect(props.onQuickAdd).not.toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
    // Only the search for notes of that name went out.
    expect(bridge.invoke.mock.calls.map(([cmd]) => cmd).filter((c) => c !== 'search_notes')).toEqual([]);
  });

  it('moves within the filtered items, starts over on a new query, and runs the highlighted one', () => {
    const props = renderPalette();
    type('go to re');
    key('ArrowDown');
    key('ArrowDown');
    key('ArrowDown');
    expect(selectedLabel()).toBe('Go to Recurring rules');
    type('go to r');
    expect(selectedLabel()).toBe('Go to Reports');
    key('Enter');
    expect(props.onNavigate).toHaveBeenCalledWith('reports');
    expect(props.onClose).toHaveBeenCalled();
  });

  it('runs the clicked item; the hint finds "New task"', () => {
    const props = renderPalette();
    type('quick add');
    fireEvent.click(screen.getByRole('option', { name: /New task/ }));
    expect(props.onQuickAdd).toHaveBeenCalled();
    expect(props.onClose).toHaveBeenCalled();
  });

  it('closes before asking the AI to prioritise today', async () => {
    const order: string[] = [];
    const props = renderPalette();
    props.onClose.mockImplementation(() => order.push('close'));
    bridge.invoke.mockImplementation(async (cmd) => {
      if (cmd === 'search_notes') return [];
      order.push(cmd);
      throw { kind: 'provider', message: 'no provider' };
    });
    type('prioritize');
    key('Enter');
    await waitFor(() => expect(order).toEqual(['close', 'ai_prioritize_today']));
  });

  it('starts a count-up Jolt on the first open task of today, then turns compact', async () => {
    const props = renderPalette();
    const today = [task('a', 'A', { status: 'done' }), task('b', 'B', { status: 'in_progress', estimated_minutes: 20 })];
    answerCommands(bridge, { list_tasks: today, start_blitz: { task_id: 'b', mode: 'count_up' } });
    type('jolt first');
    key('Enter');
    await waitFor(() => expect(callsOf(bridge, 'enter_compact_mode')).toHaveLength(1));
    expect(callsOf(bridge, 'list_tasks')[0]).toEqual({ filter: { date: 'today' } });
    expect(callsOf(bridge, 'start_blitz')[0]).toMatchObject({ taskId: 'b', mode: 'count_up' });
    expect(props.onClose).toHaveBeenCalled();
  });
  it('opens any project and any note found for the words typed, and the screens the sidebar has', async () => {
    useProjectsStore.setState({ projects: [project('p1', 'Garden'), project('p2', 'Old', { archived: 1 })] });
    answerCommands(bridge, { search_notes: (a) => (a.query === 'gar' ? [{ id: 'n1', title: '', content: 'Garden plan\nmore', project_id: null }] : []) });
    const opened: string[] = [];
    const onProject = (e: Event) => opened.push(`project ${(e as CustomEvent).detail.id}`);
    const onNote = (e: Event) => opened.push(`note ${(e as CustomEvent).detail.id}`);
    window.addEventListener('nav:open-project', onProject);
    window.addEventListener('nav:open-note', onNote);
    try {
      const props = renderPalette();
      type('gar');
      await waitFor(() => expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['GardenProject', 'Garden planNote']));
      expect(field().getAttribute('aria-activedescendant')).toBe(screen.getByRole('option', { selected: true }).id);
      key('Enter');
      key('ArrowDown');
      key('Enter');
      await waitFor(() => expect(opened).toEqual(['project p1', 'note n1']));
      expect(callsOf(bridge, 'search_notes').at(-1)).toEqual({ query: 'gar', limit: 20 });
      type('old');
      expect(screen.queryByRole('option', { name: /Old/ })).toBeNull();
      type('go to');
      expect(screen.getByRole('option', { name: 'Go to Planner' })).toBeTruthy();
      expect(screen.getByRole('option', { name: 'Go to Archived projects' })).toBeTruthy();
      expect(props.onClose).toHaveBeenCalled();
    } finally {
      window.removeEventListener('nav:open-project', onProject);
      window.removeEventListener('nav:open-note', onNote);
      useProjectsStore.setState({ projects: [] });
    }
  });
});

describe('SearchDialog', () => {
  const placeholder = 'Search tasks and notes…';
  const type = (text: string) => fireEvent.change(inputOf(placeholder), { target: { value: text } });

  it('shows only the answer of the latest query, tasks before notes', async () => {
    useProjectsStore.setState({ projects: [project('p', 'Garden')], byId: { p: project('p', 'Garden') }, loaded: true });
    const pending: Record<string, ReturnType<typeof deferred<unknown>>> = {};
    bridge.invoke.mockImplementation((cmd, args) => {
      const d = deferred<unknown>();
      pending[`${cmd}:${(args as { query: string }).query}`] = d;
      return d.promise;
    });
    render(<SearchDialog open onClose={() => {}} onPick={() => {}} />);
    expect(screen.getByText('Type to search across tasks and notes.')).toBeTruthy();
    type('ab');
    type('abc');
    expect(callsOf(bridge, 'search_tasks')).toEqual([
      { query: 'ab', limit: 50 },
      { query: 'abc', limit: 50 },
    ]);
    await act(async () => {
      pending['search_tasks:abc'].resolve([task('t2', 'Shed roof', { project_id: 'p', status: 'done' })]);
      pending['search_notes:abc'].resolve([note('n2', '', '\nblank first line')]);
    });
    await act(async () => {
      pending['search_tasks:ab'].resolve([task('t1', 'Old answer')]);
      pending['search_notes:ab'].resolve([]);
    });
    const rows = screen.getAllByRole('option').map((o) => o.textContent);
    expect(rows).toEqual(['Shed roofGardenDone', 'Untitled']);
  });

  it('shows notes when the task search fails, and picks with Enter; Enter with no results does nothing', async () => {
    answerCommands(bridge, {
      search_tasks: (a) => (a.query === 'x' ? new Error('bad') : []),
      search_notes: (a) => (a.query === 'x' ? [note('n1', 'Only note')] : []),
    });
    const onPick = vi.fn();
    const onClose = vi.fn();
    render(<SearchDialog open onClose={onClose} onPick={onPick} />);
    type('nothing');
    await screen.findByText('No matches.');
    fireEvent.keyDown(inputOf(placeholder), { key: 'Enter' });
    expect(onPick).not.toHaveBeenCalled();

    type('x');
    await screen.findByText('Only note');
    expect(screen.queryByText('Tasks')).toBeNull();
    fireEvent.keyDown(inputOf(placeholder), { key: 'Enter' });
    expect(onPick).toHaveBeenCalledWith({ kind: 'note', note: note('n1', 'Only note') });
    expect(onClose).toHaveBeenCalled();
  });
});
