import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Task } from '../../api/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { localDay } from '../../lib/dates';
import { BulkActionBar } from './BulkActionBar';
import { deletionOf, deletionText } from './DeleteTasksDialog';
import { savePatch, TaskDetailDialog } from './TaskDetailDialog';
import { draftOf } from './taskDrawerHooks';
import { sendUnsent } from '../../lib/unsentEdits';
import { notesPreview, TaskRow } from './TaskRow';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let bridge: FakeBridge;
const initialTasks = useTasksStore.getState();
const initialProjects = useProjectsStore.getState();

beforeEach(() => {
  bridge = installFakeBridge();
  useProjectsStore.setState({ projects: [project('p', 'Inbox'), project('q', 'Work')], byId: { p: project('p', 'Inbox'), q: project('q', 'Work') }, loaded: true });
});
afterEach(() => {
  cleanup();
  removeBridge();
  useTasksStore.setState(initialTasks, true);
  useProjectsStore.setState(initialProjects, true);
  useToastStore.setState({ toasts: [] });
  localStorage.clear();
});

const noop = () => {};

describe('TaskRow', () => {
  it('shows no sub-task toggle or count without a child count', () => {
    render(<TaskRow task={task('t', 'Plain')} onToggleDone={noop} onClick={noop} />);
    expect(screen.queryByLabelText('Expand the sub-tasks of "\u2068Plain\u2069"')).toBeNull();
    expect(screen.queryByTestId('child-count')).toBeNull();
    cleanup();
    render(<TaskRow task={task('t', 'Parent')} onToggleDone={noop} onClick={noop} childCount={{ total: 3, done: 1 }} />);
    expect(screen.getByLabelText('Expand the sub-tasks of "\u2068Parent\u2069"')).toBeTruthy();
    expect(screen.getByTestId('child-count').textContent).toBe('1/3');
  });

  it('shift-click selects where selection is supported and opens the task elsewhere', () => {
    const onClick = vi.fn();
    const onToggleSelect = vi.fn();
    const t = task('t', 'Row');
    const { rerender } = render(<TaskRow task={t} onToggleDone={noop} onClick={onClick} onToggleSelect={onToggleSelect} />);
    fireEvent.click(screen.getByText('Row'), { shiftKey: true });
    expect(onToggleSelect).toHaveBeenCalledWith(t);
    expect(onClick).not.toHaveBeenCalled();
    rerender(<TaskRow task={t} onToggleDone={noop} onClick={onClick} />);
    fireEvent.click(screen.getByText('Row'), { shiftKey: true });
    expect(onClick).toHaveBeenCalledWith(t);
  });

  it('cuts the notes preview at 200 characters', () => {
    expect(notesPreview('x'.repeat(201))).toBe(`${'x'.repeat(200)}…`);
    expect(notesPreview('x'.repeat(200))).toBe('x'.repeat(200));
  });

  it('opens the snooze popover from its menu and snoozes to the typed day', async () => {
    answerCommands(bridge, { update_task: (a) => ({ ...task('t'), ...(a.patch as object) }), list_tasks: [], count_children: [] });
    const user = userEvent.setup();
    render(<TaskRow task={task('t', 'Snooze me')} onToggleDone={noop} onClick={noop} />);
    fireEvent.pointerEnter(screen.getByTestId('task-row'));
    await user.click(screen.getByLabelText(/^More for "/));
    await user.click(await screen.findByRole('menuitem', { name: 'Snooze…' }));
    const input = await screen.findByLabelText('Snooze until');
    expect((input as HTMLInputElement).value).toBe('tomorrow');
    await user.clear(input);
    await user.type(input, 'tomorow');
    expect(screen.getByTestId('snooze-preview').textContent).toBe('no date matched');
    expect((screen.getByRole('button', { name: 'Snooze' }) as HTMLButtonElement).disabled).toBe(true);
    await user.clear(input);
    await user.type(input, 'in 0 days{Enter}');
    await waitFor(() => expect(callsOf(bridge, 'update_task')).toEqual([{ id: 't', patch: { scheduled_for_date: localDay() } }]));
    await waitFor(() => expect(screen.queryByTestId('snooze-popover')).toBeNull());
  });

  it('row menu moves a task to tomorrow and deletes it, ignoring failures', async () => {
    answerCommands(bridge, { update_task: new Error('gone'), delete_task: null, list_tasks: [], count_children: [] });
    const user = userEvent.setup();
    render(<TaskRow task={task('t', 'Menu')} onToggleDone={noop} onClick={noop} />);
    fireEvent.pointerEnter(screen.getByTestId('task-row'));
    await user.click(screen.getByLabelText(/^More for "/));
    await user.click(await screen.findByRole('menuitem', { name: 'Tomorrow' }));
    await user.click(screen.getByLabelText(/^More for "/));
    await user.click(await screen.findByRole('menuitem', { name: 'Delete' }));
    await act(flush);
    expect(callsOf(bridge, 'update_task')).toHaveLength(1);
    expect(callsOf(bridge, 'delete_task')).toEqual([{ id: 't' }]);
  });
});

describe('TaskDetailDialog', () => {
  const open = (t: Task) => render(<TaskDetailDialog task={t} onClose={noop} />);

  it('sends every field on save, clearing emptied notes and refusing a bad estimate', async () => {
    const t = task('t', 'Draft', { notes: 'old notes', estimated_minutes: 30 });
    answerCommands(bridge, { list_task_children: [], update_task: t, list_tasks: [], count_children: [] });
    const onClose = vi.fn();
    const user = userEvent.setup();
    render(<TaskDetailDialog task={t} onClose={onClose} />);
    const estimate = screen.getByLabelText('Estimate (min)');
    await user.clear(estimate);
    await user.type(estimate, '-5');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('alert').textContent).toMatch(/whole number/);
    expect(callsOf(bridge, 'update_task')).toHaveLength(0);

    await user.clear(estimate);
    await user.type(estimate, '45');
    await user.clear(screen.getByLabelText('Notes'));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(callsOf(bridge, 'update_task')).toEqual([
      {
        id: 't',
        patch: { title: 'Draft', notes: '', project_id: 'p', estimated_minutes: 45, priority: 3, deadline_at: null, scheduled_for_date: null },
      },
    ]);
  });

  it('promotes the task to a note that the toast opens', async () => {
    const t = task('t', 'Draft', { notes: 'body', project_id: 'p' });
    answerCommands(bridge, {
      list_task_children: [],
      create_note: (a) => ({ id: 'note1', project_id: (a.input as { project_id: string }).project_id }),
    });
    const onClose = vi.fn();
    const opened: unknown[] = [];
    const onOpen = (e: Event) => opened.push((e as CustomEvent).detail);
    window.addEventListener('nav:open-note', onOpen);
    const user = userEvent.setup();
    render(<TaskDetailDialog task={t} onClose={onClose} />);
    await user.click(screen.getByRole('button', { name: 'Promote to note' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(callsOf(bridge, 'create_note')).toEqual([
      { input: { project_id: 'p', title: 'Draft', content: 'body\n\n---\n> Created from task: Draft' } },
    ]);
    const [toast] = useToastStore.getState().toasts;
    expect(toast.title).toBe('Task promoted to note');
    toast.action?.onClick();
    window.removeEventListener('nav:open-note', onOpen);
    expect(opened).toEqual([{ id: 'note1', project_id: 'p' }]);
  });

  it('keeps the drawer and the edits when saving fails', async () => {
    answerCommands(bridge, { list_task_children: [], update_task: new Error('bad input: nope') });
    const onClose = vi.fn();
    const user = userEvent.setup();
    render(<TaskDetailDialog task={task('t', 'Draft')} onClose={onClose} />);
    await user.type(screen.getByLabelText('Title'), ' v2');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('nope'));
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Draft v2');
  });

  it('saves typed edits when closed by Esc, by a click outside or by switching tasks', async () => {
    answerCommands(bridge, { list_task_children: [], update_task: (a) => task(String(a.id)), list_tasks: [], count_children: [] });
    const user = userEvent.setup();
    const titles = () => callsOf(bridge, 'update_task').map((c) => [c.id, (c.patch as { title: string }).title]);

    const onClose = vi.fn();
    const first = render(<TaskDetailDialog task={task('a', 'Alpha')} onClose={onClose} />);
    await user.type(screen.getByLabelText('Title'), ' one');
    await user.keyboard('{Escape}');
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(titles()).toEqual([['a', 'Alpha one']]);
    first.unmount();

    // Switching to another task saves the one being left, then shows the new one.
    const { rerender, unmount } = render(<TaskDetailDialog task={task('a', 'Alpha')} onClose={onClose} />);
    await user.type(screen.getByLabelText('Title'), ' two');
    rerender(<TaskDetailDialog task={task('b', 'Beta')} onClose={onClose} />);
    await waitFor(() => expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Beta'));
    expect(titles()).toEqual([['a', 'Alpha one'], ['a', 'Alpha two']]);

    await user.type(screen.getByLabelText('Title'), ' three');
    fireEvent.pointerDown(document.body);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(2));
    expect(titles()).toEqual([['a', 'Alpha one'], ['a', 'Alpha two'], ['b', 'Beta three']]);
    unmount();

    // Closing with nothing typed sends nothing.
    const quiet = vi.fn();
    render(<TaskDetailDialog task={task('c', 'Gamma')} onClose={quiet} />);
    await user.keyboard('{Escape}');
    await waitFor(() => expect(quiet).toHaveBeenCalled());
    expect(titles()).toHaveLength(3);
  });

  it('opened on another task after it closed, shows that task at once, and what Cancel left is not saved', async () => {
    answerCommands(bridge, { list_task_children: [], update_task: (a) => task(String(a.id)), list_tasks: [], count_children: [] });
    const user = userEvent.setup();
    const onClose = vi.fn();
    const { rerender } = render(<TaskDetailDialog task={task('a', 'Alpha')} onClose={onClose} />);
    await user.type(screen.getByLabelText('Title'), ' dropped');
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(<TaskDetailDialog task={null} onClose={onClose} />);

    // What is typed right after the drawer opens goes into the task it was opened for.
    rerender(<TaskDetailDialog task={task('b', 'Beta')} onClose={onClose} />);
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Beta');
    await act(flush);
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Beta');
    expect(callsOf(bridge, 'update_task')).toEqual([]);
    expect(callsOf(bridge, 'list_task_children')).toEqual([{ parentId: 'a' }, { parentId: 'b' }]);
  });

  it('stays open with the reason when the save on closing fails, and Cancel leaves the edits', async () => {
    answerCommands(bridge, { list_task_children: [], update_task: new Error('bad input: nope') });
    const onClose = vi.fn();
    const user = userEvent.setup();
    render(<TaskDetailDialog task={task('t', 'Draft')} onClose={onClose} />);
    await user.type(screen.getByLabelText('Title'), ' v2');
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('nope'));
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Draft v2');

    await user.clear(screen.getByLabelText('Title'));
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('A task needs a title.'));
    expect(onClose).not.toHaveBeenCalled();

    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('keeps its edits outside the page as they are typed: a page that goes away has them sent once it is back', async () => {
    const kept = () => JSON.parse(localStorage.getItem('unsent.edits') ?? '{}');
    answerCommands(bridge, { list_task_children: [], update_task: (a) => task(String(a.id)), list_tasks: [], count_children: [] });
    const user = userEvent.setup();
    const t = task('t', 'Draft', { estimated_minutes: 5 });
    render(<TaskDetailDialog task={t} onClose={noop} />);
    await user.type(screen.getByLabelText('Title'), ' v2');
    expect(kept()).toEqual({ 'task:t': { kind: 'task', id: 't', patch: savePatch(t, { ...draftOf(t), title: 'Draft v2' }, 5) } });
    // A bad estimate is not sent at a quit either: the last good edits stay kept.
    fireEvent.change(screen.getByLabelText('Estimate (min)'), { target: { value: '-1' } });
    expect(kept()['task:t'].patch).toMatchObject({ title: 'Draft v2', estimated_minutes: 5 });
    // The page goes away with the drawer open; the page loaded again sends the edits.
    cleanup();
    await sendUnsent();
    expect(callsOf(bridge, 'update_task')).toEqual([{ id: 't', patch: savePatch(t, { ...draftOf(t), title: 'Draft v2' }, 5) }]);
    expect(localStorage.getItem('unsent.edits')).toBeNull();

    // Cancel lets the edits go; a save leaves nothing to send.
    render(<TaskDetailDialog task={t} onClose={noop} />);
    await user.type(screen.getByLabelText('Title'), ' v3');
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(localStorage.getItem('unsent.edits')).toBeNull();
    cleanup();
    render(<TaskDetailDialog task={t} onClose={noop} />);
    await user.type(screen.getByLabelText('Title'), ' v4');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(callsOf(bridge, 'update_task')).toHaveLength(2));
    await waitFor(() => expect(localStorage.getItem('unsent.edits')).toBeNull());
  });

  it('keeps typed edits when a newer record of the same task arrives', async () => {
    answerCommands(bridge, { list_task_children: [] });
    const user = userEvent.setup();
    const { rerender } = render(<TaskDetailDialog task={task('t', 'Draft')} onClose={noop} />);
    await user.type(screen.getByLabelText('Title'), ' v2');
    rerender(<TaskDetailDialog task={task('t', 'Draft', { priority: 1 })} onClose={noop} />);
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Draft v2');
    expect(screen.getByLabelText('Priority').textContent).toMatch(/P1 urgent/);
  });

  it('shows a failed AI break-down without losing unsaved edits', async () => {
    bridge.invoke.mockImplementation(async (cmd) => {
      if (cmd === 'ai_break_down_task') throw 'Command ai_break_down_task not found';
      return [];
    });
    const user = userEvent.setup();
    open(task('t', 'Big job'));
    await user.type(screen.getByLabelText('Title'), ' soon');
    await user.click(screen.getByRole('button', { name: /Break this down/ }));
    await waitFor(() => expect(useToastStore.getState().toasts.map((x) => [x.title, x.description])).toEqual([
      ['AI break-down failed', 'Command ai_break_down_task not found'],
    ]));
    expect(callsOf(bridge, 'ai_break_down_task')).toEqual([{ title: 'Big job soon', notes: null }]);
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Big job soon');
    expect(screen.getByRole('button', { name: /Break this down/ })).toBeTruthy();
  });

  it('creates the proposed sub-tasks under the edited copy', async () => {
    answerCommands(bridge, {
      list_task_children: [],
      ai_break_down_task: ['One', 'Two'],
      create_task: (a) => task('n', String((a.input as { title: string }).title)),
      list_tasks: [],
      count_children: [],
    });
    const user = userEvent.setup();
    open(task('t', 'Big job', { scheduled_for_date: '2026-03-02' }));
    await user.click(screen.getByRole('button', { name: /Break this down/ }));
    await waitFor(() => expect(useToastStore.getState().toasts.map((x) => x.title)).toEqual(['Added 2 subtasks']));
    expect(callsOf(bridge, 'create_task').map((c) => c.input)).toEqual([
      { project_id: 'p', title: 'One', parent_task_id: 't', scheduled_for_date: '2026-03-02' },
      { project_id: 'p', title: 'Two', parent_task_id: 't', scheduled_for_date: '2026-03-02' },
    ]);
  });

  it('stores deadlines with a +00:00 offset and leaves notes that never existed as null', () => {
    const t = task('t', 'x');
    const patch = savePatch(
      t,
      { title: 'x', project_id: 'p', priority: 2, estimate: '', scheduled_for_date: '2026-03-02', deadline_at: '2026-03-05T11:00:00.000Z', notes: '' },
      null,
    );
    expect(patch.deadline_at).toBe('2026-03-05T11:00:00+00:00');
    expect(patch.notes).toBeNull();
  });
});

describe('BulkActionBar', () => {
  it('changes every selected task, skips failures, then clears the selection', async () => {
    answerCommands(bridge, {
      update_task: (a) => (a.id === 'b' ? new Error('nope') : task(String(a.id))),
      list_tasks: [],
      count_children: [],
    });
    const onClear = vi.fn();
    const user = userEvent.setup();
    render(<BulkActionBar selected={new Set(['a', 'b', 'c'])} onClear={onClear} />);
    expect(screen.getByText('3 selected')).toBeTruthy();
    await user.selectOptions(screen.getByLabelText('Set priority'), '1');
    await waitFor(() => expect(onClear).toHaveBeenCalledTimes(1));
    expect(callsOf(bridge, 'update_task').map((c) => [c.id, c.patch])).toEqual([
      ['a', { priority: 1 }],
      ['b', { priority: 1 }],
      ['c', { priority: 1 }],
    ]);
    expect((screen.getByLabelText('Set priority') as HTMLSelectElement).value).toBe('');
  });
});

describe('deleting tasks by key or from the bulk bar', () => {
  it.each([
    [['a'], {}, '"\u2068Alpha\u2069" will be permanently removed. This can\'t be undone.'],
    [['a'], { a: { total: 2, done: 1 } }, '"\u2068Alpha\u2069" and its 2 sub-tasks will be permanently removed. This can\'t be undone.'],
    [['a', 'b'], { a: { total: 1, done: 0 } }, '2 tasks and 1 sub-task will be permanently removed. This can\'t be undone.'],
    // A selected sub-task of a selected parent goes once, as a task.
    [['a', 'c'], { a: { total: 2, done: 0 } }, '2 tasks and 1 sub-task will be permanently removed. This can\'t be undone.'],
  ])('names what goes: %j', (ids, counts, text) => {
    const tasks = [task('a', 'Alpha'), task('b', 'Beta'), task('c', 'Child', { parent_task_id: 'a' })];
    expect(deletionText(deletionOf(ids, tasks, counts))).toBe(text);
  });

  it('asks first; Esc cancels and Enter deletes', async () => {
    useTasksStore.setState({ tasks: [task('a', 'Alpha'), task('b', 'Beta')], childCounts: { b: { total: 3, done: 0 } } });
    answerCommands(bridge, { delete_task: null, list_tasks: [], count_children: [] });
    const onClear = vi.fn();
    const user = userEvent.setup();
    render(<BulkActionBar selected={new Set(['a', 'b'])} onClear={onClear} />);

    await user.click(screen.getByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog.textContent).toContain('Delete 2 tasks');
    expect(dialog.textContent).toContain('2 tasks and 3 sub-tasks will be permanently removed.');
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(callsOf(bridge, 'delete_task')).toEqual([]);

    // The Delete key on the selected rows asks the same question.
    fireEvent.keyDown(document.body, { key: 'Delete' });
    await screen.findByRole('alertdialog');
    expect(callsOf(bridge, 'delete_task')).toEqual([]);
    await user.keyboard('{Enter}');
    await waitFor(() => expect(onClear).toHaveBeenCalled());
    expect(callsOf(bridge, 'delete_task')).toEqual([{ id: 'a' }, { id: 'b' }]);
  });
});
