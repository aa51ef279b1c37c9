import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MotionConfig } from 'framer-motion';
import { beforeEach, describe, expect, it } from 'vitest';
import { TUTORIAL_SEEN_KEY } from '../../components/tutorial/tutorials';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import type { FakeBridge } from '../../test/fakeBridge';
import { screenTest } from '../../test/screenTest';
import { project, task } from '../../test/fixtures';
import { ProjectMetricsPanel } from './ProjectMetricsPanel';
import { ReportsScreen } from './ReportsScreen';

// Wednesday 11 March 2026.
const bridgeOf = screenTest(new Date(2026, 2, 11, 15, 0));
let bridge: FakeBridge;
beforeEach(() => {
  bridge = bridgeOf();
  localStorage.setItem(TUTORIAL_SEEN_KEY, '{"reports":true}');
});

const REPORT = {
  days: [
    { date: '2026-03-09', completed: 1, focus_minutes: 42, pomodoros: 0 },
    { date: '2026-03-10', completed: 0, focus_minutes: 0, pomodoros: 0 },
    { date: '2026-03-11', completed: 2, focus_minutes: 60, pomodoros: 1 },
  ],
  total_completed: 3,
  total_focus_minutes: 102,
  total_pomodoros: 1,
  days_with_activity: 2,
  per_project_minutes: [['p', 102]],
};

const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);

function answer(extra: Record<string, unknown> = {}) {
  answerCommands(bridge, {
    list_projects: [project('p', 'Work', { color: '#14B8A6' })],
    get_range_report: REPORT,
    get_biggest_tasks: [{ id: 'a', title: 'Deep work', project_id: 'p', actual_seconds: 3900 }],
    get_productive_periods: { hour: 9, weekday: 2, month: 3 },
    get_streak: 2,
    get_focus_history: [{ date: '2026-03-11', focus_minutes: 60 }],
    get_note_edit_history: [{ date: '2026-03-10', edits: 3 }],
    list_tasks: [],
    ...extra,
  } as Parameters<typeof answerCommands>[1]);
}

const tile = (label: string) => document.querySelector(`[data-testid=stat-tile][data-label="${label}"] [data-testid=stat-value]`)?.textContent;

describe('the reports screen', () => {
  it('shows the week in figures and charts', async () => {
    answer();
    render(<ReportsScreen />);
    await waitFor(() => expect(tile('Jolted Tasks')).toBe('3'));
    expect(screen.getByTestId('stats-range').textContent).toBe('Last 7 days · 2026-03-05 to 2026-03-11');
    expect([tile('Tasks per day'), tile('Hours per day'), tile('Mins per task'), tile('Day streak')]).toEqual(['0.4', '0.2', '34', '2d']);
    expect([tile('Most productive hour'), tile('Most productive day'), tile('Most productive month')]).toEqual(['9:00', 'Wed', 'Mar']);
    // The charts follow the tiles' first frame, with the lists' names once they are read.
    await waitFor(() => expect(screen.getByTestId('donut').textContent).toContain('Work100%'));
    // The histories are drawn as they come, apart from the range's figures.
    await waitFor(() => expect(screen.getAllByTestId('heatmap')).toHaveLength(2));
    const [focusMap, editsMap] = screen.getAllByTestId('heatmap');
    expect(focusMap.querySelector('title')?.textContent).toBe('2026-03-11: 60 min');
    expect(editsMap.querySelector('title')?.textContent).toBe('2026-03-10: 3 edits');
    expect(screen.getByTestId('biggest-tasks').textContent).toContain('1h 5m');
    expect(callsOf(bridge, 'get_focus_history')).toEqual([{ start: '2025-12-18', end: '2026-03-11' }]);

    await userEvent.setup().click(screen.getByRole('button', { name: '30 Days' }));
    await waitFor(() => expect(callsOf(bridge, 'get_range_report').at(-1)).toEqual({ start: '2026-02-10', end: '2026-03-11' }));
  });

  it('"Time by list" of many lists shows the largest and an "Other" share adding up to 100 %; each daily series has its labelled axis', async () => {
    const names = ['Ash', 'Birch', 'Cedar', 'Elm', 'Fir', 'Hazel', 'Larch', 'Maple', 'Oak', 'Pine', 'Rowan', 'Yew'];
    const many = names.map((name, i) => project(`p${i}`, name));
    answer({
      list_projects: many,
      get_range_report: { ...REPORT, per_project_minutes: many.map((p, i) => [p.id, 10 + i]) },
    });
    render(<ReportsScreen />);
    const shares = () => screen.getAllByTestId('donut-share').map((li) => li.textContent);
    await waitFor(() => expect(shares().map((t) => t?.replace(/\d+%$/, ''))).toEqual(['Yew', 'Rowan', 'Pine', 'Oak', 'Other']));
    expect(shares().reduce((sum, t) => sum + Number(/(\d+)%$/.exec(t ?? '')?.[1]), 0)).toBe(100);
    // "Other" is no list to filter by.
    expect(screen.getAllByTestId('donut-share')[4].querySelector('button')).toBeNull();
    expect(screen.getAllByTestId('series-label').map((e) => e.textContent)).toEqual(['Tasks', 'Hours', 'Pomodoros']);
    expect(screen.getAllByTestId('series-axis').map((e) => e.textContent)).toEqual(['20', '1h0', '10']);
  });

  const ANSWERED: Record<string, unknown> = {
    get_range_report: REPORT,
    get_biggest_tasks: [],
    get_streak: 2,
    get_focus_history: [{ date: '2026-03-11', focus_minutes: 60 }],
    get_note_edit_history: [{ date: '2026-03-10', edits: 3 }],
  };
  // A read that failed says so with a way to read it again, never "No data yet" or an empty list.
  it.each([
    { read: 'get_range_report', what: 'The figures of the last 7 days', empty: 'No focus time logged.' },
    { read: 'get_biggest_tasks', what: 'The figures of the last 7 days', empty: 'No tasks with logged time.' },
    { read: 'get_streak', what: 'The figures of the last 7 days', empty: '0d' },
    { read: 'get_focus_history', what: 'The focus history', empty: 'No data yet.' },
    { read: 'get_note_edit_history', what: 'The note edits', empty: 'No data yet.' },
  ])('a failed $read says so and reads again on Try again', async ({ read, what, empty }) => {
    let failing = true;
    answer({
      [read]: () => (failing ? new Error('The data file is damaged; Quillo repairs it when you restart') : ANSWERED[read]),
    });
    render(<ReportsScreen />);
    const failed = await screen.findByRole('alert');
    expect(failed.textContent).toBe(`${what} could not be read.The data file is damaged; Quillo repairs it when you restartTry again`);
    expect(screen.queryAllByText(empty)).toHaveLength(0);
    if (read !== 'get_focus_history' && read !== 'get_note_edit_history') expect(screen.queryByTestId('stat-tile')).toBeNull();

    failing = false;
    await userEvent.setup().click(screen.getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.queryByTestId('read-failed')).toBeNull());
    await waitFor(() => expect(tile('Jolted Tasks')).toBe('3'));
    expect(callsOf(bridge, read)).toHaveLength(2);
  });

  it('a weekly review whose reads failed says so and reads again', async () => {
    let failing = true;
    answer({ list_tasks: () => (failing ? new Error('The data file is busy') : []) });
    const user = userEvent.setup();
    render(<ReportsScreen />);
    await user.click(screen.getByRole('tab', { name: 'Weekly' }));
    const failed = await screen.findByRole('alert');
    expect(failed.textContent).toContain('The weekly review could not be read.');
    expect(failed.textContent).toContain('The data file is busy');
    expect(screen.queryByText('No data yet.')).toBeNull();
    failing = false;
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.getByTestId('weekly-review')).toBeTruthy());
  });

  it('exports the page as a PDF and says where it went', async () => {
    answer({ print_page_to_pdf: '/home/u/Downloads/Quillo Stats and trends 2026-03-11.pdf' });
    render(<ReportsScreen />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Export PDF' }));
    await waitFor(() => expect(toasts()).toEqual([['PDF saved', '/home/u/Downloads/Quillo Stats and trends 2026-03-11.pdf']]));
    expect(callsOf(bridge, 'print_page_to_pdf')).toEqual([{ filename: 'Quillo Stats and trends 2026-03-11.pdf' }]);
  });

  it('reports a failed daily review instead of showing part of it', async () => {
    answer({
      list_tasks: (a: Record<string, unknown>) => {
        if ((a.filter as { date: string }).date === '2026-03-12') throw new Error('database is busy');
        return [task('y', 'Left over', { scheduled_for_date: '2026-03-10' })];
      },
    });
    const user = userEvent.setup();
    render(<ReportsScreen />);
    await user.click(screen.getByRole('tab', { name: 'Daily' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toContain('database is busy'));
    expect(screen.queryByTestId('review-card')).toBeNull();
  });

  it('fills the daily review and moves a carried-over task to today', async () => {
    answer({
      list_tasks: (a: Record<string, unknown>) =>
        (a.filter as { date: string }).date === '2026-03-10'
          ? [task('y', 'Left over', { scheduled_for_date: '2026-03-10' }), task('z', 'Finished', { status: 'done' })]
          : [],
      update_task: (a: Record<string, unknown>) => task('y', 'Left over', a.patch as object),
    });
    const user = userEvent.setup();
    render(<ReportsScreen />);
    await user.click(screen.getByRole('tab', { name: 'Daily' }));
    const carry = await screen.findByText('Left over');
    expect(screen.getByText('1 unfinished from yesterday', { exact: false })).toBeTruthy();
    expect(screen.getByText('Nothing scheduled yet.')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Today' }));
    await waitFor(() => expect(screen.queryByText('Left over')).toBeNull());
    expect(carry.isConnected).toBe(false);
    expect(callsOf(bridge, 'update_task')).toEqual([{ id: 'y', patch: { scheduled_for_date: '2026-03-11' } }]);
  });

  it('writes the weekly digest from the week in numbers, and says when it fails', async () => {
    let fail = false;
    answer({
      list_tasks: (a: Record<string, unknown>) =>
        (a.filter as { date: string }).date === '2026-03-09' ? [task('s', 'Call Ann, then Bob', { scheduled_for_date: '2026-03-09' })] : [],
      ai_weekly_digest: () => (fail ? new Error('no provider configured') : 'A good week.\nKeep going.'),
    });
    const user = userEvent.setup();
    render(<ReportsScreen />);
    await user.click(screen.getByRole('tab', { name: 'Weekly' }));
    await user.click(await screen.findByRole('button', { name: 'Generate digest' }));
    await waitFor(() => expect(screen.getByTestId('digest').textContent).toBe('A good week.\nKeep going.'));
    const [{ summaryInput }] = callsOf(bridge, 'ai_weekly_digest') as { summaryInput: string }[];
    expect(summaryInput.split('\n')).toEqual([
      'Week: 2026-03-09 to 2026-03-11',
      'Tasks completed: 3',
      'Focus hours: 1.7',
      'Tasks per day: 1.0',
      'Top projects: Work: 1h 42m',
      'Slipping: 1 items (Call Ann, then Bob)',
      'Overdue: 0',
    ]);
    // Sixteen requests: two statistics and fourteen day lists.
    expect(callsOf(bridge, 'list_tasks')).toHaveLength(14);

    fail = true;
    await user.click(screen.getByRole('button', { name: 'Regenerate' }));
    await waitFor(() => expect(toasts()).toEqual([['Digest failed', 'no provider configured']]));
    expect(screen.getByTestId('digest').textContent).toBe('A good week.\nKeep going.');
  });
});

describe('the stat tiles', () => {
  const opacities = (): Record<string, string> =>
    Object.fromEntries([...document.querySelectorAll<HTMLElement>('[data-testid=stat-tile]')].map((t) => [t.dataset.label ?? '', t.style.opacity]));
  const FIVE = ['Jolted Tasks', 'Tasks per day', 'Hours per day', 'Mins per task', 'Day streak'];
  const REST = ['Most productive hour', 'Most productive day', 'Most productive month'];
  // Drawn at rest: no opacity of its own, or the full one.
  const atRest = (o: string | undefined) => o === '' || o === '1';

  it("fade in as the range's five figures only, and not at all under reduced motion", async () => {
    for (const reduced of ['never', 'always'] as const) {
      answer();
      const { unmount } = render(
        <MotionConfig reducedMotion={reduced}>
          <ReportsScreen />
        </MotionConfig>,
      );
      await waitFor(() => expect(tile('Jolted Tasks')).toBe('3'));
      // The frame that first shows them.
      const shown = opacities();
      expect(Object.keys(shown).sort()).toEqual([...FIVE, ...REST].sort());
      for (const label of FIVE) expect(atRest(shown[label])).toBe(reduced === 'always');
      for (const label of REST) expect(atRest(shown[label])).toBe(true);
      unmount();
    }
  });

  it("a project's figures are drawn at rest", async () => {
    answer();
    render(<ProjectMetricsPanel projectId="p" tasks={[task('a', 'Open one', { project_id: 'p' })]} />);
    await screen.findByTestId('project-metrics');
    const shown = opacities();
    expect(Object.keys(shown)).toEqual(['Open', 'Done', 'Est. left', 'Logged total']);
    expect(Object.values(shown).every(atRest)).toBe(true);
  });
});
