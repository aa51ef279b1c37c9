import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeBridge, flush, type FakeBridge } from '../../test/fakeBridge';
import { answerCommands, callsOf } from '../../test/commands';
import { project, task } from '../../test/fixtures';
import { useProjectsStore } from '../../stores/projectsStore';
import { useToastStore } from '../../stores/toastStore';
import { useDebriefStore } from '../../stores/debriefStore';
import { useNewRowStore } from '../ui/newRow';
import { useSettingsStore } from '../../stores/settingsStore';
import { CaptureTaskDialog } from './CaptureTaskDialog';
import { NewTaskForm } from './NewTaskForm';
import { quickAdd, QuickCaptureDialog } from './QuickCaptureDialog';
import { saveDebrief, SessionDebriefDialog } from './SessionDebriefDialog';
import { ProjectDialog } from './ProjectDialog';
import { Sidebar } from './Sidebar';
import { DatePicker } from '../ui/DatePicker';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let bridge: FakeBridge;
const initialProjects = useProjectsStore.getState();
const initialSettings = useSettingsStore.getState();
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  cleanup();
  removeBridge();
  useProjectsStore.setState(initialProjects, true);
  useSettingsStore.setState(initialSettings, true);
  useToastStore.setState({ toasts: [] });
  useDebriefStore.setState({ pendingTaskId: null });
});

const withProjects = (...projects: ReturnType<typeof project>[]) =>
  useProjectsStore.setState({ projects, byId: Object.fromEntries(projects.map((p) => [p.id, p])), loaded: true });
const toastTitles = () => useToastStore.getState().toasts.map((t) => t.title);

describe('quick capture', () => {
  it.each([
    [[project('w', 'Work'), project('i', 'inbox')], 'i'],
    [[project('w', 'Work'), project('x', 'Errands')], 'w'],
  ])('files the task in the Inbox, else the first project', async (projects, expected) => {
    withProjects(...projects);
    answerCommands(bridge, { create_task: task('n'), list_tasks: [], count_children: [] });
    await expect(quickAdd('  Call Bob  ', new Date(2026, 5, 5, 23, 59))).resolves.toMatchObject({ id: expected });
    expect(callsOf(bridge, 'create_task')).toEqual([
      { input: { project_id: expected, title: 'Call Bob', scheduled_for_date: '2026-06-05' } },
    ]);
  });

  it('does nothing without a project or text', async () => {
    await expect(quickAdd('x')).resolves.toBeNull();
    withProjects(project('a'));
    await expect(quickAdd('   ')).resolves.toBeNull();
    expect(callsOf(bridge, 'create_task')).toEqual([]);
  });

  it('names the project it files into before and after, and no Inbox where there is none', async () => {
    withProjects(project('w', 'Work'), project('x', 'Errands'));
    answerCommands(bridge, { create_task: task('n'), list_tasks: [], count_children: [] });
    const onClose = vi.fn();
    render(<QuickCaptureDialog open onClose={onClose} />);
    expect(screen.getByTestId('quick-capture-target').textContent).toBe('Lands in \u2068Work\u2069 · Esc to dismiss');
    const field = screen.getByPlaceholderText('Type a task and press Enter…');
    fireEvent.change(field, { target: { value: ' Call Bob ' } });
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([['Added to \u2068Work\u2069', 'Call Bob']]);
    expect(onClose).toHaveBeenCalled();
    cleanup();
    useProjectsStore.setState({ projects: [], byId: {}, loaded: true });
    render(<QuickCaptureDialog open onClose={onClose} />);
    expect(screen.getByTestId('quick-capture-target').textContent).toBe('Create a project first · Esc to dismiss');
  });

  it("keeps a typed line through a page that goes away, for the dialog's next opening only", async () => {
    withProjects(project('i', 'Inbox'));
    const field = () => screen.getByPlaceholderText('Type a task and press Enter…') as HTMLInputElement;
    render(<QuickCaptureDialog open onClose={vi.fn()} />);
    fireEvent.change(field(), { target: { value: 'Call the plumber' } });
    // The page goes: nothing closes the dialog. The page loaded again offers the line once.
    cleanup();
    render(<QuickCaptureDialog open onClose={vi.fn()} />);
    expect(field().value).toBe('Call the plumber');
    const user = userEvent.setup();
    await user.keyboard('{Escape}');
    cleanup();
    render(<QuickCaptureDialog open onClose={vi.fn()} />);
    expect(field().value).toBe('');
    localStorage.clear();
  });
});

describe('new task form', () => {
  it('chooses the project it was opened from, else the first one', async () => {
    withProjects(project('w', 'Work'), project('g', 'Garden'));
    answerCommands(bridge, { create_task: (a) => task('n', (a.input as { title: string }).title), list_tasks: [], count_children: [] });
    const onClose = vi.fn();
    const { rerender } = render(<NewTaskForm open onClose={onClose} projectId="g" />);
    expect(screen.getByRole('combobox', { name: 'Project' }).textContent).toBe('Garden');
    fireEvent.change(screen.getByPlaceholderText('Task title'), { target: { value: 'Weed the beds' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Add' })));
    expect(callsOf(bridge, 'create_task')).toEqual([
      { input: expect.objectContaining({ project_id: 'g', title: 'Weed the beds' }) },
    ]);
    // The screen shown may not list it: a toast says where it went, and the list that does marks it.
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([['Added to \u2068Garden\u2069', '\u2068Weed the beds\u2069 · Today']]);
    expect(useNewRowStore.getState().id).toBe('n');
    rerender(<NewTaskForm open={false} onClose={onClose} />);
    rerender(<NewTaskForm open onClose={onClose} />);
    expect(screen.getByRole('combobox', { name: 'Project' }).textContent).toBe('Work');
  });
});

describe('capture task dialog', () => {
  const seed = { title: 'Reply to Ann', notes: 'from mail', project_id: null };

  it('creates the task with the seeded fields and says so', async () => {
    withProjects(project('w', 'Work'), project('i', 'Inbox'));
    answerCommands(bridge, { create_task: task('n'), list_tasks: [], count_children: [] });
    const onClose = vi.fn();
    render(<CaptureTaskDialog seed={seed} onClose={onClose} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Create task' })));
    const [{ input }] = callsOf(bridge, 'create_task') as [{ input: Record<string, unknown> }];
    expect(input).toMatchObject({ project_id: 'i', title: 'Reply to Ann', notes: 'from mail', priority: 3, estimated_minutes: null, deadline_at: null });
    expect(input.scheduled_for_date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(toastTitles()).toEqual(['Task created']);
    expect(onClose).toHaveBeenCalled();
  });

  it('a failed create keeps everything typed and names the reason', async () => {
    withProjects(project('w', 'Work'));
    answerCommands(bridge, { create_task: new Error('bad input: title too long') });
    const onClose = vi.fn();
    render(<CaptureTaskDialog seed={{ ...seed, project_id: 'w' }} onClose={onClose} />);
    fireEvent.change(screen.getByPlaceholderText('Task title'), { target: { value: 'Edited title' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Create task' })));
    expect(toastTitles()).toEqual(['Create failed: title too long']);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByPlaceholderText<HTMLInputElement>('Task title').value).toBe('Edited title');
    expect(screen.getByLabelText<HTMLTextAreaElement>('Notes').value).toBe('from mail');
  });

  it('stays disabled while the title is blank', () => {
    withProjects(project('w', 'Work'));
    render(<CaptureTaskDialog seed={{ ...seed, title: '   ' }} onClose={() => {}} />);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Create task' }).disabled).toBe(true);
  });
});

describe('session debrief', () => {
  it('appends to the notes as stored, not as the page last saw them', async () => {
    answerCommands(bridge, {
      update_task: (a) => (Object.keys(a.patch as object).length === 0 ? task('t', 'T', { notes: 'Outline' }) : task('t')),
    });
    await saveDebrief('t', 'Fixed the parser', new Date('2026-06-05T23:30:00-02:00'));
    expect(callsOf(bridge, 'update_task')).toEqual([
      { id: 't', patch: {} },
      { id: 't', patch: { notes: 'Outline\n\n[2026-06-06] Fixed the parser' } },
    ]);
  });

  it('starts the notes when there are none; a blank answer sends nothing', async () => {
    answerCommands(bridge, { update_task: task('t', 'T', { notes: null }) });
    useDebriefStore.getState().set('t');
    render(<SessionDebriefDialog />);
    const field = screen.getByPlaceholderText('What did you accomplish?');
    fireEvent.change(field, { target: { value: '   ' } });
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));
    expect(callsOf(bridge, 'update_task')).toEqual([]);
    expect(useDebriefStore.getState().pendingTaskId).toBeNull();

    useDebriefStore.getState().set('t');
    await flush();
    fireEvent.change(screen.getByPlaceholderText('What did you accomplish?'), { target: { value: 'Shipped' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(callsOf(bridge, 'update_task')[1]).toMatchObject({ patch: { notes: expect.stringMatching(/^\[\d{4}-\d{2}-\d{2}\] Shipped$/) } });
    expect(toastTitles()).toEqual(['Debrief saved']);
  });

  it('a failed save says why and closes', async () => {
    answerCommands(bridge, { update_task: new Error('not found') });
    useDebriefStore.getState().set('t');
    render(<SessionDebriefDialog />);
    fireEvent.change(screen.getByPlaceholderText('What did you accomplish?'), { target: { value: 'x' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(useToastStore.getState().toasts[0]).toMatchObject({ title: 'Save failed', description: 'not found' });
    expect(useDebriefStore.getState().pendingTaskId).toBeNull();
  });
});

describe('project dialog', () => {
  it('a new project from a template is created, then seeded; blank only created', async () => {
    answerCommands(bridge, { create_project: project('n', 'Home') });
    const onClose = vi.fn();
    render(<ProjectDialog project="new" onClose={onClose} />);
    const save = screen.getByRole<HTMLButtonElement>('button', { name: 'Save' });
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: '   ' } });
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: ' Home ' } });
    await act(async () => fireEvent.click(save));
    expect(callsOf(bridge, 'create_project')).toEqual([
      { input: { name: ' Home ', color: '#7C5CFF', client_name: null, description: null, keywords: null } },
    ]);
    expect(callsOf(bridge, 'seed_project_from_template')).toEqual([]);
    expect(onClose).toHaveBeenCalled();
    expect(useProjectsStore.getState().projects.map((p) => p.name)).toEqual(['Home']);
    // Its card is the row marked as just made: the start screen brings it into view.
    expect(useNewRowStore.getState().id).toBe('n');
  });

  it('editing sends emptied fields empty, so they stay cleared', async () => {
    const existing = project('p', 'Site', { client_name: 'Acme', description: 'old', keywords: 'a,b' });
    withProjects(existing);
    answerCommands(bridge, { update_project: project('p', 'Site') });
    render(<ProjectDialog project={existing} onClose={() => {}} />);
    fireEvent.change(screen.getByLabelText('Client (optional)'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText(/Description/), { target: { value: '' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(callsOf(bridge, 'update_project')).toEqual([
      { id: 'p', patch: { name: 'Site', color: '#7C5CFF', client_name: '', description: '', keywords: 'a,b' } },
    ]);
  });

  it.each([
    [0 as const, ['Archive', 'Duplicate', 'Delete']],
    [1 as const, ['Restore', 'Duplicate', 'Delete']],
  ])('an existing project (archived %i) offers its actions named in words', (archived, words) => {
    const existing = project('p', 'Site', { archived });
    withProjects(existing);
    render(<ProjectDialog project={existing} onClose={() => {}} />);
    const buttons = within(screen.getByTestId('project-actions')).getAllByRole('button');
    expect(buttons.map((b) => b.textContent)).toEqual(words);
    expect(buttons.map((b) => b.getAttribute('aria-label'))).toEqual([null, null, null]);
  });
});

describe('sidebar', () => {
  it('collapsing writes the setting and hides the saved views', async () => {
    const views = [{ id: 'v', name: 'Urgent', filter_json: '{}', position: 0, created_at: '' }];
    answerCommands(bridge, { list_saved_views: views });
    const onNavigate = vi.fn();
    render(<Sidebar nav={{ kind: 'dashboard' }} onNavigate={onNavigate} />);
    await act(flush);
    expect(screen.getByText('Urgent')).toBeTruthy();
    fireEvent.click(screen.getByText('Urgent'));
    expect(onNavigate).toHaveBeenCalledWith({ kind: 'saved_view', id: 'v' });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Collapse sidebar' })));
    expect(callsOf(bridge, 'update_settings')).toEqual([{ patch: { 'sidebar.collapsed': 'true' } }]);
    expect(screen.queryByText('Urgent')).toBeNull();
    expect(screen.getByRole('button', { name: 'Expand sidebar' })).toBeTruthy();
  });

  it('deleting a view does not navigate; the list follows the events', async () => {
    let views = [{ id: 'v', name: 'Urgent', filter_json: '{}', position: 0, created_at: '' }];
    answerCommands(bridge, { list_saved_views: () => views });
    const onNavigate = vi.fn();
    render(<Sidebar nav={{ kind: 'saved_view', id: 'v' }} onNavigate={onNavigate} />);
    await act(flush);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete view Urgent' })));
    expect(callsOf(bridge, 'delete_saved_view')).toEqual([{ id: 'v' }]);
    expect(onNavigate).not.toHaveBeenCalled();
    views = [];
    await act(async () => {
      bridge.deliver('saved_view:deleted', 'v');
      await flush();
    });
    expect(screen.queryByText('Urgent')).toBeNull();
  });
});

describe('date picker', () => {
  it('shows the stored day as that calendar day; clearing does not open the calendar', () => {
    const onChange = vi.fn();
    render(<DatePicker value="2026-03-01" onChange={onChange} />);
    expect(screen.getByText('Mar 1, 2026')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Clear date' }));
    expect(onChange).toHaveBeenCalledWith(null);
    expect(screen.queryByRole('grid')).toBeNull();
  });

  it('an impossible day shows as none; not clearable shows no clear button', () => {
    render(<DatePicker value="2025-02-30" onChange={() => {}} clearable={false} />);
    expect(screen.getByText('Pick a date')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Clear date' })).toBeNull();
  });
});
