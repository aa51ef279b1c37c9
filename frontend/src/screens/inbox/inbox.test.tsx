import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { SystemNotification, TriageQueueItem } from '../../api/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { useToastStore } from '../../stores/toastStore';
import { readTimeBlocks } from '../../stores/timeBlocksStore';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { InboxScreen } from './InboxScreen';
import {
  defaultProject,
  endOfWorkday,
  groupSimilar,
  looksLikeMeeting,
  notesFromNotification,
  notificationKey,
  parseActions,
  recordDecision,
  slices,
  suggestMeetingSlot,
  titleFromNotification,
} from './inboxModel';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const notification = (title: string, extra: Partial<SystemNotification> = {}): SystemNotification => ({
  source_app_id: 'org.example.Chat',
  source_app_name: 'Chat',
  title,
  subtitle: null,
  body: null,
  delivered_at: '2026-03-09T10:00:00+00:00',
  ...extra,
});

const item = (key: string, extra: Partial<TriageQueueItem> = {}): TriageQueueItem => ({
  notif_key: key,
  source_app_id: 'org.example.Chat',
  source_app_name: 'Chat',
  notif_title: key,
  notif_subtitle: null,
  notif_body: null,
  delivered_at: '2026-03-09T10:00:00+00:00',
  actionable: true,
  suggested_project_id: null,
  suggested_title: null,
  reason: null,
  confidence: null,
  promoted_task_id: null,
  promoted_at: null,
  dismissed_at: null,
  triaged_at: '2026-03-09T10:01:00+00:00',
  ...extra,
});

describe('inbox model', () => {
  it('keys a notification by app, time and title', () => {
    expect(notificationKey(notification('Hi'))).toBe('org.example.Chat|2026-03-09T10:00:00+00:00|Hi');
  });

  it('sends 45 candidates as slices of 20, 20 and 5', () => {
    expect(slices(Array.from({ length: 45 }, (_, i) => i)).map((s) => s.length)).toEqual([20, 20, 5]);
  });

  it.each([
    [notification(' Standup '), 'Standup'],
    [notification('', { subtitle: ' Re: plan ' }), 'Re: plan'],
    [notification('', { body: `${'x'.repeat(90)}\nmore` }), 'x'.repeat(80)],
    [notification(''), 'Follow up on Chat'],
  ])('titles %j as %j', (n, title) => expect(titleFromNotification(n)).toBe(title));

  it('writes the notes with the sender, the time, the subtitle and the body', () => {
    expect(notesFromNotification(notification('t', { subtitle: 'sub', body: 'body' }))).toBe(
      'From: Chat\nWhen: 2026-03-09T10:00:00+00:00\nsub\n\nbody',
    );
  });

  it('takes the active inbox project, else the first active one', () => {
    expect(defaultProject([project('a', 'Work'), project('b', 'INBOX')])?.id).toBe('b');
    expect(defaultProject([project('a', 'Inbox', { archived: 1 }), project('b', 'Work')])?.id).toBe('b');
    expect(defaultProject([])).toBeUndefined();
  });

  it('offers a rule at the third dismissal, never once the sender was promoted', () => {
    localStorage.clear();
    expect(recordDecision('a', 'dismiss').offerRule).toBe(false);
    expect(recordDecision('a', 'dismiss').offerRule).toBe(false);
    expect(recordDecision('a', 'dismiss').offerRule).toBe(true);
    recordDecision('b', 'promote');
    for (let i = 0; i < 4; i++) expect(recordDecision('b', 'dismiss').offerRule).toBe(false);
  });

  it.each([
    ['Standup starts at 9:30am', 9],
    ['Dinner 7:15 pm', 19],
    ['Call at 6:45', 6],
    ['12:05 am check', 0],
  ])('suggests the hour of %j', (title, hour) => {
    expect(suggestMeetingSlot(item('k', { notif_title: title }), new Date(2026, 2, 9, 8)).hour).toBe(hour);
  });

  it('suggests the next hour held to 7..21 without a clock time, on today', () => {
    expect(suggestMeetingSlot(item('k'), new Date(2026, 2, 9, 22, 10))).toEqual({ date: '2026-03-09', hour: 21 });
    expect(suggestMeetingSlot(item('k'), new Date(2026, 2, 9, 3))).toEqual({ date: '2026-03-09', hour: 7 });
  });

  it.each([
    [item('k', { source_app_id: 'us.zoom.Zoom' }), true],
    [item('k', { notif_body: 'You are invited' }), true],
    [item('k', { notif_title: 'Lunch 12:30' }), true],
    [item('k', { notif_title: 'New message' }), false],
  ])('tells meetings apart (%#)', (i, yes) => expect(looksLikeMeeting(i)).toBe(yes));

  it('groups items of one sender and title in order of their first items', () => {
    const groups = groupSimilar([item('a'), item('b', { notif_title: 'a' }), item('c'), item('d', { source_app_id: 'x', notif_title: 'a' })]);
    expect(groups.map((g) => g.map((i) => i.notif_key))).toEqual([['a', 'b'], ['c'], ['d']]);
  });

  it('gives a deadline the local offset', () => {
    expect(endOfWorkday('2026-03-09')).toMatch(/^2026-03-09T17:00:00[+-]\d{2}:\d{2}$/);
  });

  it('reads fenced action lists and refuses prose', () => {
    expect(parseActions('```json\n[{"title":"a"}]\n```')).toEqual([{ title: 'a' }]);
    expect(parseActions('Sure! here')).toBeNull();
    expect(parseActions('{"title":"a"}')).toBeNull();
  });
});

let bridge: FakeBridge;

beforeEach(() => {
  localStorage.clear();
  bridge = installFakeBridge();
  useProjectsStore.setState({ projects: [project('p1', 'Work'), project('in', 'Inbox')], byId: {}, loaded: true });
  useToastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('notifications tab', () => {
  it('says so when notifications cannot be read here', async () => {
    answerCommands(bridge, {
      list_triage_queue: [],
    });
    bridge.invoke.mockImplementation(async (cmd) => {
      if (cmd === 'list_system_notifications') throw { kind: 'unsupported', message: 'unsupported: The bus refuses monitoring.' };
      return [];
    });
    render(<InboxScreen />);
    expect(await screen.findByText('Permission required')).toBeTruthy();
    expect(screen.getByText('The bus refuses monitoring.')).toBeTruthy();
    expect(screen.queryByText('Failed to load notifications')).toBeNull();
  });

  it('triages the shown notifications and turns a suggestion into a task in its project', async () => {
    const ns = [notification('Review the draft', { body: 'by Friday' }), notification('lol')];
    answerCommands(bridge, {
      list_system_notifications: { supported: true, permission_granted: true, permission_hint: null, notifications: ns },
      list_triage_queue: [],
      ai_triage_notifications: {
        suggestions: [
          { key: notificationKey(ns[0]), actionable: true, suggested_project_id: 'p1', suggested_title: 'Review draft', reason: 'asks', confidence: 0.85 },
          { key: notificationKey(ns[1]), actionable: false, suggested_project_id: null, suggested_title: null, reason: 'chatter', confidence: 0.9 },
        ],
        fresh: 2,
        cached: 0,
      },
      create_task: (a) => task('t1', (a.input as { title: string }).title),
    });
    render(<InboxScreen />);
    await screen.findByText('2 shown · 0 actionable');
    await userEvent.click(screen.getByRole('button', { name: /Auto-triage/ }));
    const card = await screen.findByTestId('suggested-card');
    expect(card.textContent).toContain('85% confidence');
    expect(card.textContent).toContain('→ Review draft');
    expect(callsOf(bridge, 'ai_triage_notifications')[0]).toEqual({
      notifications: ns.map((n) => ({ key: notificationKey(n), ...n })),
    });
    await userEvent.click(screen.getByRole('button', { name: 'Create task' }));
    await waitFor(() => expect(callsOf(bridge, 'mark_triage_promoted')).toEqual([{ notifKey: notificationKey(ns[0]), taskId: 't1' }]));
    expect(callsOf(bridge, 'create_task')[0]).toEqual({
      input: { project_id: 'p1', title: 'Review draft', notes: 'From: Chat\nWhen: 2026-03-09T10:00:00+00:00\n\nby Friday' },
    });
  });
});

describe('triage queue tab', () => {
  const render2 = async (queue: TriageQueueItem[]) => {
    answerCommands(bridge, {
      list_system_notifications: { supported: true, permission_granted: true, permission_hint: null, notifications: [] },
      list_triage_queue: (a) => (a.onlyPending ? queue : []),
      create_task: (a) => task('t9', (a.input as { title: string }).title),
    });
    render(<InboxScreen />);
    await userEvent.click(await screen.findByRole('tab', { name: /Triage queue/ }));
  };

  it('works through the queue with j, p and d', async () => {
    await render2([item('a', { suggested_project_id: 'p1', suggested_title: ' Reply ' }), item('b')]);
    expect(screen.getAllByTestId('queue-card')).toHaveLength(2);
    fireEvent.keyDown(window, { key: 'j' });
    fireEvent.keyDown(window, { key: 'd' });
    await waitFor(() => expect(callsOf(bridge, 'mark_triage_dismissed')).toEqual([{ notifKey: 'b' }]));
    fireEvent.keyDown(window, { key: 'k' });
    fireEvent.keyDown(window, { key: 'p' });
    await waitFor(() => expect(callsOf(bridge, 'mark_triage_promoted')).toEqual([{ notifKey: 'a', taskId: 't9' }]));
    expect(callsOf(bridge, 'create_task')[0]).toMatchObject({ input: { project_id: 'p1', title: 'Reply' } });
  });

  it('undoes a dismissal through the back end', async () => {
    await render2([item('a')]);
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await waitFor(() => expect(useToastStore.getState().toasts[0]?.title).toBe('Dismissed'));
    act(() => useToastStore.getState().toasts[0].action?.onClick());
    await waitFor(() => expect(callsOf(bridge, 'restore_triage_item')).toEqual([{ notifKey: 'a' }]));
  });

  it('mutes a sender with m, which dismisses all its items', async () => {
    await render2([item('a'), item('b', { source_app_id: 'other' }), item('c', { notif_title: 'c2' })]);
    fireEvent.keyDown(window, { key: 'm' });
    await waitFor(() => expect(callsOf(bridge, 'mark_triage_dismissed')).toEqual([{ notifKey: 'a' }, { notifKey: 'c' }]));
    expect(screen.getAllByTestId('queue-card')).toHaveLength(1);
  });

  it('ignores the keys while typing in the promote form', async () => {
    await render2([item('a')]);
    fireEvent.keyDown(window, { key: 'e' });
    const field = await screen.findByLabelText('Task title');
    fireEvent.keyDown(field, { key: 'p' });
    expect(callsOf(bridge, 'create_task')).toHaveLength(0);
  });

  it('schedules an item as a task on the day and blocks the hour', async () => {
    await render2([item('a', { notif_title: 'Standup starts at 9:30am' })]);
    await userEvent.click(screen.getByRole('button', { name: 'Schedule' }));
    const buttons = await screen.findAllByRole('button', { name: 'Schedule' });
    await userEvent.click(buttons[buttons.length - 1]);
    await waitFor(() => expect(callsOf(bridge, 'mark_triage_promoted')).toHaveLength(1));
    const input = callsOf(bridge, 'create_task')[0].input as Record<string, unknown>;
    expect(input).toMatchObject({ project_id: 'in', estimated_minutes: 60, title: 'Standup starts at 9:30am' });
    expect(readTimeBlocks()[`${input.scheduled_for_date as string}_09`]).toBe('t9');
  });

  it('splits an item into at most eight tasks with offset deadlines', async () => {
    const actions = Array.from({ length: 10 }, (_, i) => ({ title: i === 1 ? ' ' : `step ${i}`, deadline: '2026-03-10' }));
    await render2([item('a')]);
    answerCommands(bridge, {
      list_triage_queue: (a) => (a.onlyPending ? [item('a')] : []),
      ai_extract_actions_from_text: JSON.stringify(actions),
      create_task: (a) => task(`t-${(a.input as { title: string }).title}`),
    });
    await userEvent.click(screen.getByRole('button', { name: 'Split' }));
    await waitFor(() => expect(callsOf(bridge, 'mark_triage_promoted')).toEqual([{ notifKey: 'a', taskId: 't-step 0' }]));
    const made = callsOf(bridge, 'create_task').map((c) => c.input as Record<string, unknown>);
    expect(made.map((m) => m.title)).toEqual(['step 0', 'step 2', 'step 3', 'step 4', 'step 5', 'step 6', 'step 7']);
    expect(made[0].deadline_at).toMatch(/^2026-03-10T17:00:00[+-]\d{2}:\d{2}$/);
  });
});
