import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { TUTORIAL_SEEN_KEY } from '../components/tutorial/tutorials';
import { useHabitsStore } from '../stores/habitsStore';
import { useNotesStore } from '../stores/notesStore';
import { answerCommands } from '../test/commands';
import type { FakeBridge } from '../test/fakeBridge';
import { project } from '../test/fixtures';
import { stubLayout } from '../test/layout';
import { screenTest } from '../test/screenTest';
import { AllProjectsBoard } from './board/AllProjectsBoard';
import { ProjectsDashboard } from './dashboard/ProjectsDashboard';
import { HabitsScreen } from './habits/HabitsScreen';
import { NotesScreen } from './notes/NotesScreen';
import { WeekPlannerScreen } from './planner/WeekPlannerScreen';
import { ProjectScreen } from './project/ProjectScreen';
import { RecurringScreen } from './recurring/RecurringScreen';
import { SkillsScreen } from './skills/SkillsScreen';
import { TodayScreen } from './today/TodayScreen';
import { VaultList } from './vault/entries/VaultList';

// A screen whose read failed says what could not be read, with a way to read it again; never the
// empty state it shows for a list that is really empty.
const bridgeOf = screenTest(new Date(2026, 2, 11, 10, 0));
stubLayout();
let bridge: FakeBridge;
const initialStores = [useHabitsStore.getState(), useNotesStore.getState()] as const;
beforeEach(() => {
  bridge = bridgeOf();
  localStorage.setItem(TUTORIAL_SEEN_KEY, '{"today":true,"habits":true,"notes":true,"planner":true,"recurring":true,"skills":true,"board":true,"dashboard":true,"project":true}');
  useHabitsStore.setState(initialStores[0], true);
  useNotesStore.setState(initialStores[1], true);
});

interface Case {
  screen: string;
  render: () => ReactElement;
  /** The read that fails, then answers. */
  read: string;
  what: string;
  /** The empty state this screen shows for an empty answer. */
  empty: string | RegExp;
}

const CASES: Case[] = [
  { screen: 'Today', render: () => <TodayScreen />, read: 'list_tasks', what: "Today's tasks", empty: 'Today looks open.' },
  { screen: 'Upcoming', render: () => <TodayScreen upcoming />, read: 'list_tasks_page', what: 'The coming tasks', empty: 'Nothing coming up.' },
  { screen: 'a project', render: () => <ProjectScreen projectId="p" onBack={() => {}} />, read: 'list_tasks', what: "This project's tasks", empty: 'All Clear' },
  { screen: 'the board', render: () => <AllProjectsBoard />, read: 'list_tasks', what: "The projects' tasks", empty: 'All Clear' },
  { screen: 'the board (its projects)', render: () => <AllProjectsBoard />, read: 'list_projects', what: 'The projects', empty: /^No projects yet/ },
  { screen: 'home', render: () => <ProjectsDashboard onOpenProject={() => {}} />, read: 'list_tasks', what: "Your projects' tasks", empty: /no pending tasks/i },
  { screen: 'home (its projects)', render: () => <ProjectsDashboard onOpenProject={() => {}} />, read: 'list_projects', what: 'Your projects', empty: /no pending tasks/i },
  { screen: 'archived projects', render: () => <ProjectsDashboard archived onOpenProject={() => {}} />, read: 'list_projects', what: 'The archived projects', empty: 'No archived projects.' },
  { screen: 'notes', render: () => <NotesScreen projectId={null} />, read: 'list_note_summaries', what: 'The notes', empty: /^No notes yet/ },
  { screen: 'habits', render: () => <HabitsScreen />, read: 'habit_grid', what: 'The habits', empty: 'No habits yet.' },
  { screen: 'planner', render: () => <WeekPlannerScreen />, read: 'list_tasks_page', what: 'The open tasks', empty: 'No open tasks.' },
  { screen: 'recurring rules', render: () => <RecurringScreen />, read: 'list_recurring_rules', what: 'The recurring rules', empty: /^No recurring rules/ },
  { screen: 'skills', render: () => <SkillsScreen />, read: 'list_skills', what: 'The skills', empty: 'No skills yet.' },
  { screen: 'vault', render: () => <VaultList onLocked={() => {}} />, read: 'vault_list_entries', what: 'The vault entries', empty: /^No credentials yet/ },
];

describe('a screen whose read failed', () => {
  it.each(CASES)('$screen says so and reads again on Try again', async (c) => {
    let failing = true;
    const failOr = (value: unknown) => (cmd: string) => () => (failing && cmd === c.read ? new Error('database disk image is malformed') : value);
    const answers: Record<string, unknown> = {
      list_projects: [project('p', 'Alpha')],
      list_tasks: [],
      list_tasks_page: [],
      count_children: [],
      count_tasks_by_project: [],
      list_note_summaries: [],
      list_all_tags: [],
      habit_grid: [],
      list_recurring_rules: [],
      list_skills: [],
      vault_list_entries: [],
    };
    answerCommands(bridge, Object.fromEntries(Object.entries(answers).map(([cmd, value]) => [cmd, failOr(value)(cmd)])));
    render(c.render());

    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain(`${c.what} could not be read.`);
    expect(alert.textContent).toContain('database disk image is malformed');
    expect(screen.queryAllByText(c.empty)).toHaveLength(0);

    failing = false;
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.queryByTestId('read-failed')).toBeNull());
  });
});
