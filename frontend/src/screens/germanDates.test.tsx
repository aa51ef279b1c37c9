// Under a German system every date the screens show is written the German way, beside the app's
// own English words: time stamps, weekday heads, month labels and ranges.
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { NoteSummary } from '../api/types';
import { TUTORIAL_SEEN_KEY } from '../components/tutorial/tutorials';
import { answerCommands } from '../test/commands';
import type { FakeBridge } from '../test/fakeBridge';
import { project, task } from '../test/fixtures';
import { screenTest } from '../test/screenTest';
import { VersionDialog } from './notes/NoteDialogs';
import { NoteStatus } from './notes/NotePane';
import { ProjectCalendarView } from './project/ProjectCalendarView';
import { RecurringRuleDialog } from './recurring/RecurringRuleDialog';
import { newRuleForm } from './recurring/recurringModel';
import { ReportsScreen } from './reports/ReportsScreen';

// Saturday 26 December 2026, 6:07 local time.
const bridgeOf = screenTest(new Date(2026, 11, 26, 6, 7));
let bridge: FakeBridge;
beforeEach(() => {
  bridge = bridgeOf();
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-DE');
  localStorage.setItem(TUTORIAL_SEEN_KEY, '{"reports":true}');
});

const noop = () => {};

/** The twelve weeks up to today, as the histories answer them. */
const history = Array.from({ length: 84 }, (_, i) => {
  const d = new Date(2026, 11, 26 - 83 + i);
  return { date: `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`, focus_minutes: i % 3 };
});

function answerReports() {
  answerCommands(bridge, {
    list_projects: [project('p', 'Work')],
    get_range_report: { days: [], total_completed: 0, total_focus_minutes: 0, total_pomodoros: 0, days_with_activity: 0, per_project_minutes: [] },
    get_biggest_tasks: [],
    // Saturday, and December.
    get_productive_periods: { hour: 9, weekday: 5, month: 12 },
    get_streak: 0,
    get_focus_history: history,
    get_note_edit_history: [],
    list_tasks: [],
  } as Parameters<typeof answerCommands>[1]);
}

describe('dates in German', () => {
  it('time stamps: when a note was saved, and its versions', () => {
    // Stored as instants; shown in the zone's own local time.
    const note = { id: 'n', updated_at: new Date(2026, 11, 26, 6, 7).toISOString() } as NoteSummary;
    render(<NoteStatus selected={note} saveError={null} counts={{ words: 3, chars: 12, minutes: 1 }} />);
    expect(screen.getByTestId('note-status').firstElementChild?.textContent).toBe('Last saved 26. Dez., 6:07 · auto-saves while typing');

    const version = { id: 'v', note_id: 'n', title: '', content: 'Alt', created_at: new Date(2026, 11, 24, 18, 30).toISOString() };
    render(<VersionDialog versions={[version]} onRestore={noop} onClose={noop} />);
    expect(within(screen.getByTestId('version')).getByText(/2026/).textContent).toBe('24. Dez. 2026, 18:30');
  });

  it("weekday heads: a project's calendar and a weekly rule's days", async () => {
    render(<ProjectCalendarView tasks={[task('t', 'Plan')]} project={project('p', 'Work')} onPick={noop} />);
    expect(screen.getByTestId('calendar-month').textContent).toBe('Dezember 2026');
    const heads = [...screen.getByTestId('calendar').querySelectorAll('.grid > div:not([data-testid])')].map((e) => e.textContent);
    expect(heads).toEqual(['Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa', 'So']);

    answerCommands(bridge, {});
    render(<RecurringRuleDialog open initial={{ ...newRuleForm('p'), freq: 'weekly' }} projects={[project('p', 'Work')]} onClose={noop} onSave={async () => {}} />);
    const days = within(await screen.findByRole('group', { name: 'Days' })).getAllByRole('button');
    expect(days.map((d) => d.textContent)).toEqual(['Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa', 'So']);
  });

  it("month labels: the heat map's months and weekdays, the most productive day and month", async () => {
    answerReports();
    render(<ReportsScreen />);
    // Twelve weeks to Saturday 26 December, and the column of the week ahead.
    const map = (await screen.findAllByTestId('heatmap-months'))[0];
    expect([...map.children].map((e) => e.textContent)).toEqual(['Okt', 'Nov', 'Dez', 'Jan']);
    const rows = screen.getAllByTestId('heatmap-weekdays')[0];
    expect([...rows.children].map((e) => e.textContent).sort()).toEqual(['Fr', 'Mi', 'Mo']);
    const tile = (label: string) => document.querySelector(`[data-testid=stat-tile][data-label="${label}"] [data-testid=stat-value]`)?.textContent;
    await waitFor(() => expect(tile('Most productive day')).toBe('Sa'));
    expect(tile('Most productive month')).toBe('Dez');
  });

  it('ranges: the weekly review\'s week and the days ahead', async () => {
    answerReports();
    const user = userEvent.setup();
    render(<ReportsScreen />);
    await user.click(screen.getByRole('tab', { name: 'Weekly' }));
    await screen.findByTestId('weekly-review');
    const subtitle = (title: string) => document.querySelector(`[data-testid=review-card][data-title="${title}"] h2`)?.textContent;
    await waitFor(() => expect(subtitle('This week')).toBe('This week· 21. Dez. – 26. Dez.'));
    expect(subtitle('Next 7 days')).toBe('Next 7 days· Through 2. Jan.');
  });
});
