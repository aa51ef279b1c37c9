import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TriageQueueItem } from '../../api/types';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { project, task } from '../../test/fixtures';
import { useMutedDismissal, useQueueActions, useQueueKeys, useQueueSelection } from './triageQueueHooks';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  answerCommands(bridge, { create_task: (a) => task(`t${callsOf(bridge, 'create_task').length}`, (a.input as { title: string }).title) });
});
afterEach(() => {
  cleanup();
  removeBridge();
  useToastStore.setState({ toasts: [] });
  localStorage.clear();
});

const item = (key: string, extra: Partial<TriageQueueItem> = {}) =>
  ({ notif_key: key, source_app_id: 'chat', source_app_name: 'Chat', notif_title: key, notif_subtitle: null, notif_body: null, suggested_project_id: null, suggested_title: null, ...extra }) as TriageQueueItem;

function actions(onChanged = vi.fn(async () => {}), onOffer = vi.fn()) {
  const hook = renderHook(() => useQueueActions({ activeProjects: [project('p1', 'Work')], defaultProjectId: 'inbox', onChanged, onOffer }));
  return { ...hook, onChanged, onOffer };
}

describe('what a queue item can become', () => {
  it('a promotion lands in the suggested project, reads the queue again, and its undo puts it back', async () => {
    const a = actions();
    await act(() => a.result.current.promote(item('a', { suggested_project_id: 'p1', suggested_title: ' Reply ' })));
    expect(callsOf(bridge, 'create_task')[0]).toMatchObject({ input: { project_id: 'p1', title: 'Reply' } });
    expect(callsOf(bridge, 'mark_triage_promoted')).toEqual([{ notifKey: 'a', taskId: 't1' }]);
    expect(a.onChanged).toHaveBeenCalledTimes(1);
    await act(async () => useToastStore.getState().toasts[0].action?.onClick());
    await act(flush);
    expect(callsOf(bridge, 'delete_task')).toEqual([{ id: 't1' }]);
    expect(callsOf(bridge, 'restore_triage_item')).toEqual([{ notifKey: 'a' }]);
  });

  it('the third dismissal of one sender offers a rule', async () => {
    const a = actions();
    for (const key of ['a', 'b', 'c']) await act(() => a.result.current.dismiss(item(key)));
    expect(callsOf(bridge, 'mark_triage_dismissed')).toHaveLength(3);
    expect(a.onOffer).toHaveBeenCalledWith({ sourceAppId: 'chat', sourceName: 'Chat', action: 'dismiss' });
  });

  it.each([
    ['an answer that is no list', 'not json', 'Split failed', 0],
    ['no actions', '[]', 'No actions found', 0],
    ['two actions', '```json\n[{"title":"Book room","priority":2},{"title":" "},{"title":"Send agenda","deadline":"2026-03-10"}]\n```', 'Split into 2 tasks', 2],
  ])('a split with %s says so', async (_, answer, toast, tasks) => {
    answerCommands(bridge, { ai_extract_actions_from_text: answer, create_task: (a) => task('t', (a.input as { title: string }).title) });
    const a = actions();
    await act(() => a.result.current.split(item('a')));
    expect(useToastStore.getState().toasts[0]?.title).toBe(toast);
    expect(callsOf(bridge, 'create_task')).toHaveLength(tasks);
    expect(a.result.current.splitting).toBeNull();
  });

  it('a bulk promotion puts every item into the one project, goes on past a failure, and reads the queue once', async () => {
    let n = 0;
    answerCommands(bridge, { create_task: () => (++n === 1 ? new Error('disk full') : task(`t${n}`, 'x')) });
    const a = actions();
    const done = vi.fn();
    await act(() => a.result.current.bulkPromote([item('a'), item('b')], 'p1', done));
    expect(callsOf(bridge, 'create_task').map((c) => (c.input as { project_id: string }).project_id)).toEqual(['p1', 'p1']);
    expect(callsOf(bridge, 'mark_triage_promoted')).toEqual([{ notifKey: 'b', taskId: 't2' }]);
    expect(done).toHaveBeenCalled();
    expect(a.onChanged).toHaveBeenCalledTimes(1);
  });
});

describe('muted senders', () => {
  it('have their items dismissed as they arrive', async () => {
    const onChanged = vi.fn(async () => {});
    renderHook(() => useMutedDismissal([item('a'), item('b', { source_app_id: 'mail' })], { chat: 'muted' }, onChanged));
    await act(flush);
    expect(callsOf(bridge, 'mark_triage_dismissed')).toEqual([{ notifKey: 'a' }]);
    expect(onChanged).toHaveBeenCalledTimes(1);
  });
});

describe('the queue by keyboard', () => {
  const press = (key: string, target: EventTarget = window) => act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));

  it('walks the items and acts on the focused one; typing in a field types', () => {
    const shown = [item('a'), item('b')];
    const acts = { promote: vi.fn(), dismiss: vi.fn(), edit: vi.fn(), toggleSelect: vi.fn(), toggleSender: vi.fn() };
    const { result } = renderHook(() => useQueueKeys(shown, acts));
    press('j');
    press('j');
    expect(result.current.focusIndex).toBe(1);
    press('p');
    press('X');
    press('m');
    expect(acts.promote).toHaveBeenCalledWith(shown[1]);
    expect(acts.toggleSelect).toHaveBeenCalledWith('b');
    expect(acts.toggleSender).toHaveBeenCalledWith(shown[1], 'muted');
    press('ArrowUp');
    const field = document.body.appendChild(document.createElement('input'));
    press('d', field);
    field.remove();
    expect(acts.dismiss).not.toHaveBeenCalled();
    press('d');
    expect(acts.dismiss).toHaveBeenCalledWith(shown[0]);
  });

  it('a selection toggles each item', () => {
    const { result } = renderHook(() => useQueueSelection());
    act(() => result.current.toggleSelect('a'));
    act(() => result.current.toggleSelect('b'));
    act(() => result.current.toggleSelect('a'));
    expect([...result.current.selected]).toEqual(['b']);
  });
});
