import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { SystemNotification, TriageQueueItem, TriageSuggestion } from '../../api/types';
import { answerCommands, callsOf } from '../../test/commands';
import { flush } from '../../test/fakeBridge';
import { useAutoTriage, useNotifications, useTriageQueue } from './inboxHooks';
import { notificationKey } from './inboxModel';
import { bridgeTest } from '../../test/bridgeTest';

const bridge = bridgeTest();

const notification = (title: string): SystemNotification => ({
  source_app_id: 'org.example.Chat', source_app_name: 'Chat', title, subtitle: null, body: null, delivered_at: '2026-03-09T10:00:00+00:00',
});
const suggestion = (n: SystemNotification): TriageSuggestion => ({
  key: notificationKey(n), actionable: true, suggested_project_id: null, suggested_title: null, reason: null, confidence: null,
});

describe('the notifications', () => {
  const answer = { supported: true, permission_granted: true, permission_hint: null, notifications: [notification('Hi')] };

  it('are read for the range, again when it changes, and forget the suggestions of the last read', async () => {
    answerCommands(bridge(), { list_system_notifications: answer });
    const { result, rerender } = renderHook(({ range }) => useNotifications(range), { initialProps: { range: 3600 } });
    await act(flush);
    expect(result.current.result?.notifications).toHaveLength(1);
    act(() => result.current.setSuggestions(() => ({ k: suggestion(notification('Hi')) })));
    rerender({ range: 86400 });
    await act(flush);
    expect(callsOf(bridge(), 'list_system_notifications').map((a) => a.withinSecs)).toEqual([3600, 86400]);
    expect(result.current.suggestions).toEqual({});
  });

  it.each([
    ['a desktop that cannot tell them is no failure', { kind: 'unsupported', message: 'No notification monitor here' }, null, false],
    ['a failed read says why', { kind: 'internal', message: 'bus gone' }, 'bus gone', null],
  ])('%s', async (_, refusal, loadError, supported) => {
    bridge().invoke.mockImplementation(async () => {
      throw refusal;
    });
    const { result } = renderHook(() => useNotifications(3600));
    await act(flush);
    expect(result.current.loadError).toBe(loadError);
    expect(result.current.result?.supported ?? null).toBe(supported);
    expect(result.current.loading).toBe(false);
  });
});

describe('the triage queue', () => {
  it('holds the pending items and knows which were promoted', async () => {
    const pending = { notif_key: 'a', promoted_task_id: null } as TriageQueueItem;
    const done = { notif_key: 'b', promoted_task_id: 't1' } as TriageQueueItem;
    answerCommands(bridge(), { list_triage_queue: (a) => (a.onlyPending ? [pending] : [pending, done]) });
    const { result } = renderHook(() => useTriageQueue());
    await act(flush);
    expect(result.current.queue).toEqual([pending]);
    expect([...result.current.promoted]).toEqual(['b']);
  });
});

describe('the auto-triage', () => {
  function triage(known: Record<string, TriageSuggestion>) {
    let suggestions = known;
    const queueReads: number[] = [];
    const hook = renderHook(() =>
      useAutoTriage(suggestions, (update) => (suggestions = update(suggestions)), async () => void queueReads.push(1)),
    );
    return { hook, suggestions: () => suggestions, queueReads };
  }

  it('sends the notifications without a suggestion in slices, counts its progress and reads the queue after', async () => {
    const shown = Array.from({ length: 25 }, (_, i) => notification(`n${i}`));
    answerCommands(bridge(), {
      ai_triage_notifications: (a) => {
        const sent = a.notifications as Array<{ title: string }>;
        return { suggestions: sent.map((s) => suggestion(notification(s.title))), fresh: sent.length - 1, cached: 1 };
      },
    });
    const t = triage({ [notificationKey(shown[0])]: suggestion(shown[0]) });
    await act(() => t.hook.result.current.run(shown));
    expect(callsOf(bridge(), 'ai_triage_notifications').map((a) => (a.notifications as unknown[]).length)).toEqual([20, 4]);
    expect(t.hook.result.current.progress).toEqual({ done: 24, total: 24, fresh: 22, cached: 2 });
    expect(Object.keys(t.suggestions())).toHaveLength(25);
    expect(t.queueReads).toHaveLength(1);
    expect(t.hook.result.current.triaging).toBe(false);
  });

  it('a failure says why and leaves what came before it', async () => {
    answerCommands(bridge(), { ai_triage_notifications: new Error('no provider set up') });
    const t = triage({});
    await act(() => t.hook.result.current.run([notification('a')]));
    expect(t.hook.result.current.triageError).toBe('no provider set up');
    expect(t.queueReads).toHaveLength(0);
  });
});
