import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { RecurringRule } from '../../api/types';
import { TUTORIAL_SEEN_KEY } from '../../components/tutorial/tutorials';
import { useNewRowStore } from '../../components/ui/newRow';
import { useProjectsStore } from '../../stores/projectsStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { stubLayout } from '../../test/layout';
import { project } from '../../test/fixtures';
import { RecurringScreen } from './RecurringScreen';
import { buildCreate, buildPatch, describeRule, formFromRule, newRuleForm, parseEstimate, parseRuleTime, toggleDay } from './recurringModel';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const rule = (id: string, extra: Partial<RecurringRule> = {}): RecurringRule => ({
  id, project_id: 'p', title_template: `rule ${id}`, estimated_minutes: null, priority: 3, freq: 'daily',
  weekdays: null, day_of_month: null, time_of_day: null, next_spawn_date: '2026-03-02', active: 1,
  created_at: '2026-01-01T00:00:00+00:00', ...extra,
});

describe('rule forms', () => {
  it('keeps chosen days sorted', () => {
    expect(toggleDay(toggleDay([], 3), 1)).toEqual([1, 3]);
    expect(toggleDay([1, 3], 3)).toEqual([1]);
  });

  it('builds what is sent', () => {
    const form = { ...newRuleForm('p'), title_template: 'Review', freq: 'monthly', time_of_day: '', estimated_minutes: ' 25 ' };
    expect(buildCreate(form)).toEqual({
      project_id: 'p', title_template: 'Review', freq: 'monthly', weekdays: null, day_of_month: 1,
      time_of_day: null, estimated_minutes: 25, priority: 3,
    });
    // An edited weekly rule switched to daily keeps its days.
    const edited = { ...formFromRule(rule('r', { freq: 'weekly', weekdays: '1,3', time_of_day: '09:30', active: 0 })), freq: 'daily' };
    expect(buildPatch(edited)).toEqual({
      title_template: 'rule r', freq: 'daily', weekdays: [1, 3], day_of_month: null, time_of_day: '09:30',
      estimated_minutes: null, priority: 3, active: false,
    });
    expect(parseEstimate('-5')).toBe(0);
    expect(parseEstimate('abc')).toBeNull();
  });

  it.each([
    ['', null],
    ['  ', null],
    ['09:30', '09:30'],
    ['9:05', '09:05'],
    [' 23:59 ', '23:59'],
    ['24:00', undefined],
    ['12:60', undefined],
    ['1230', undefined],
    ['12:3', undefined],
    ['noon', undefined],
  ])('reads the time %j as %j', (text, time) => {
    expect(parseRuleTime(text)).toBe(time);
  });

  it('describes a rule', () => {
    expect(describeRule(rule('a', { freq: 'weekly', weekdays: '1,3,9' }), 'Work')).toBe('Weekly · Mon · Wed · 9 · next: 2026-03-02 · Work');
    expect(describeRule(rule('b', { freq: 'monthly', day_of_month: 15, time_of_day: '08:00' }))).toBe(
      'Monthly · Day 15 at 08:00 · next: 2026-03-02',
    );
    expect(describeRule(rule('c', { freq: 'weekly', weekdays: null }))).toBe('Weekly · next: 2026-03-02');
    expect(describeRule(rule('d', { freq: 'yearly' }))).toBe('yearly · next: 2026-03-02');
  });
});

let bridge: FakeBridge;
let rules: RecurringRule[];
const initialProjects = useProjectsStore.getState();

stubLayout();

beforeEach(() => {
  bridge = installFakeBridge();
  localStorage.setItem(TUTORIAL_SEEN_KEY, '{"recurring":true}');
  rules = [rule('r1', { title_template: 'Standup' })];
  answerCommands(bridge, {
    list_projects: [project('p', 'Work'), project('q', 'Home')],
    list_recurring_rules: () => rules,
    create_recurring_rule: (a) => {
      const input = a.input as RecurringRule;
      if (input.title_template === 'bad') return new Error('start_date must be YYYY-MM-DD');
      const made = rule('r2', { ...input, weekdays: (input.weekdays as unknown as number[] | null)?.join(',') ?? null });
      rules = [...rules, made];
      return made;
    },
    update_recurring_rule: (a) => {
      const patch = a.patch as { active?: boolean };
      rules = rules.map((r) => (r.id === a.id ? { ...r, active: patch.active === false ? 0 : 1 } : r));
      return rules.find((r) => r.id === a.id);
    },
    delete_recurring_rule: (a) => {
      rules = rules.filter((r) => r.id !== a.id);
      return null;
    },
    run_recurring_spawner: [],
  });
});
afterEach(() => {
  cleanup();
  removeBridge();
  localStorage.clear();
  useProjectsStore.setState(initialProjects, true);
  useToastStore.setState({ toasts: [] });
});

describe('RecurringScreen', () => {
  it('creates a weekly rule with its days and runs the spawner', async () => {
    const user = userEvent.setup();
    render(<RecurringScreen />);
    await screen.findByText('Standup');
    await user.click(screen.getByTestId('new-rule'));
    const save = screen.getByRole('button', { name: 'Save rule' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    await user.type(screen.getByLabelText('Title template'), 'Gym');
    // Frequency: the select opens as a list of options.
    await user.click(screen.getByRole('combobox', { name: 'Frequency' }));
    await user.click(await screen.findByRole('option', { name: 'Weekly' }));
    await user.click(screen.getByRole('button', { name: 'Wed' }));
    await user.click(screen.getByRole('button', { name: 'Mon' }));
    await user.click(save);
    await waitFor(() => expect(callsOf(bridge, 'create_recurring_rule')).toHaveLength(1));
    expect(callsOf(bridge, 'create_recurring_rule')[0]).toEqual({
      input: {
        project_id: 'p', title_template: 'Gym', freq: 'weekly', weekdays: [1, 3], day_of_month: null,
        time_of_day: null, estimated_minutes: null, priority: 3,
      },
    });
    await waitFor(() => expect(callsOf(bridge, 'run_recurring_spawner')).toHaveLength(1));
    const row = (await screen.findByText('Gym')).closest('[data-testid=rule-row]') as HTMLElement;
    expect(within(row).getByTestId('rule-detail').textContent).toBe('Weekly · Mon · Wed · next: 2026-03-02 · Work');
    expect(useToastStore.getState().toasts.map((t) => t.title)).toContain('Rule created');
  });

  it('a new rule at the end of a long list is mounted, brought into view and marked', async () => {
    rules = Array.from({ length: 52 }, (_, i) => rule(`r${i + 10}`, { title_template: `Rule ${i}` }));
    const user = userEvent.setup();
    render(<RecurringScreen />);
    await screen.findByText('Rule 0');
    expect(document.querySelector('[data-row-id="r2"]')).toBeNull();
    await user.click(screen.getByTestId('new-rule'));
    await user.type(screen.getByLabelText('Title template'), 'Water the ferns');
    await user.click(screen.getByRole('button', { name: 'Save rule' }));
    const row = await waitFor(() => {
      const el = document.querySelector('[data-row-id="r2"]');
      expect(el).not.toBeNull();
      return el as HTMLElement;
    });
    expect(row.textContent).toContain('Water the ferns');
    expect(useNewRowStore.getState().id).toBe('r2');
    expect(document.getElementById('new-row-mark')?.textContent).toContain('[data-row-id="r2"]');
  });

  it('hands the focus to the new rule without scrolling the list back to "New rule"', async () => {
    rules = Array.from({ length: 52 }, (_, i) => rule(`r${i + 10}`, { title_template: `Rule ${i}` }));
    const user = userEvent.setup();
    render(<RecurringScreen />);
    await screen.findByText('Rule 0');
    const newRule = screen.getByTestId('new-rule');
    await user.click(newRule);
    await user.type(screen.getByLabelText('Title template'), 'Water the ferns');
    const focusCalls: { el: Element; preventScroll: boolean }[] = [];
    const focus = HTMLElement.prototype.focus;
    HTMLElement.prototype.focus = function (this: HTMLElement, options?: FocusOptions) {
      focusCalls.push({ el: this, preventScroll: options?.preventScroll === true });
      focus.call(this, options);
    };
    try {
      await user.click(screen.getByRole('button', { name: 'Save rule' }));
      await waitFor(() => expect(document.activeElement?.closest('[data-row-id]')?.getAttribute('data-row-id')).toBe('r2'));
    } finally {
      HTMLElement.prototype.focus = focus;
    }
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Water the ferns');
    expect(document.activeElement?.closest<HTMLElement>('[data-testid=rule-row]')?.dataset.title).toBe('Water the ferns');
    // The dialog's close may come after the list has scrolled to the new row.
    expect(focusCalls.filter((c) => c.el === newRule && !c.preventScroll)).toEqual([]);
  });

  it('shows an empty time as unset, stores a typed one as HH:MM and refuses one that is no time', async () => {
    const user = userEvent.setup();
    render(<RecurringScreen />);
    await screen.findByText('Standup');
    await user.click(screen.getByTestId('new-rule'));
    await user.type(screen.getByLabelText('Title template'), 'Gym');
    const time = screen.getByLabelText('Time (optional)') as HTMLInputElement;
    expect([time.type, time.value, time.placeholder]).toEqual(['text', '', 'No time (HH:MM)']);
    const save = screen.getByRole('button', { name: 'Save rule' }) as HTMLButtonElement;
    await user.type(time, '25:00');
    expect(save.disabled).toBe(true);
    // Not while it is typed: once the field is left.
    expect(screen.queryByText('Write the time as HH:MM, 00:00 to 23:59.')).toBeNull();
    await user.tab();
    expect(screen.getByText('Write the time as HH:MM, 00:00 to 23:59.')).toBeTruthy();
    await user.clear(time);
    await user.type(time, '7:45');
    expect(save.disabled).toBe(false);
    await user.click(save);
    await waitFor(() => expect(callsOf(bridge, 'create_recurring_rule')).toHaveLength(1));
    expect((callsOf(bridge, 'create_recurring_rule')[0].input as { time_of_day: string }).time_of_day).toBe('07:45');
  });

  it('keeps the dialog open when saving fails', async () => {
    const user = userEvent.setup();
    render(<RecurringScreen />);
    await screen.findByText('Standup');
    await user.click(screen.getByTestId('new-rule'));
    await user.type(screen.getByLabelText('Title template'), 'bad');
    await user.click(screen.getByRole('button', { name: 'Save rule' }));
    await waitFor(() => expect(useToastStore.getState().toasts[0]).toMatchObject({ title: 'Save failed', description: 'start_date must be YYYY-MM-DD' }));
    expect(screen.getByTestId('rule-dialog')).toBeTruthy();
  });

  it('does not offer to move an existing rule to another project', async () => {
    const user = userEvent.setup();
    render(<RecurringScreen />);
    await user.click(await screen.findByText('Standup'));
    expect(screen.getByText('Edit recurring rule')).toBeTruthy();
    expect((screen.getByRole('combobox', { name: 'Project' }) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole('button', { name: 'Save rule' }));
    await waitFor(() => expect(callsOf(bridge, 'update_recurring_rule')).toHaveLength(1));
    expect(callsOf(bridge, 'update_recurring_rule')[0].patch).not.toHaveProperty('project_id');
  });

  it('pauses and resumes with the power button', async () => {
    const user = userEvent.setup();
    render(<RecurringScreen />);
    await user.click(await screen.findByRole('button', { name: 'Disable "\u2068Standup\u2069"' }));
    await user.click(await screen.findByRole('button', { name: 'Enable "\u2068Standup\u2069"' }));
    await screen.findByRole('button', { name: 'Disable "\u2068Standup\u2069"' });
    expect(callsOf(bridge, 'update_recurring_rule').map((c) => c.patch)).toEqual([{ active: false }, { active: true }]);
  });

  it('deletes a rule once confirmed', async () => {
    const user = userEvent.setup();
    render(<RecurringScreen />);
    await user.click(await screen.findByRole('button', { name: 'Delete "\u2068Standup\u2069"' }));
    expect(screen.getByText('Delete this recurring rule? Existing tasks stay.')).toBeTruthy();
    await user.click(within(screen.getByTestId('confirm-dialog')).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('No recurring rules. Click "New rule" to add one.')).toBeTruthy();
  });

  it('reloads when the spawner has run', async () => {
    render(<RecurringScreen />);
    await screen.findByText('Standup');
    rules = [{ ...rules[0], next_spawn_date: '2026-03-10' }];
    bridge.deliver('recurring:spawned', null);
    await waitFor(() => expect(screen.getByTestId('rule-detail').textContent).toContain('next: 2026-03-10'));
  });
});
