import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  combineSubscriptions,
  emit,
  endSubscription,
  listen,
  onProjectDeleted,
  onTaskCreated,
  onTaskDeleted,
  onTasksReordered,
  onTimerTick,
  onWindowMode,
} from './events';
import { BRIDGE_MISSING } from './bridge';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(removeBridge);

const tick = {
  task_id: 't',
  elapsed_seconds: 5,
  displayed_elapsed_seconds: 65,
  mode: 'count_up' as const,
  phase: 'focus' as const,
  paused: false,
  phase_target_secs: 1500,
};

describe('subscription functions', () => {
  it('hand the payload to payload callbacks and nothing to signal callbacks', async () => {
    const got: unknown[][] = [];
    await Promise.all([
      onTimerTick((...a) => got.push(['tick', ...a])),
      onTaskCreated((...a) => got.push(['created', ...a])),
      onTaskDeleted((...a) => got.push(['deleted', ...a])),
      onWindowMode((...a) => got.push(['mode', ...a])),
      onTasksReordered((...a) => got.push(['reordered', ...a])),
      onProjectDeleted((...a) => got.push(['project deleted', ...a])),
    ]);
    bridge.deliver('timer:tick', tick);
    bridge.deliver('task:created', null);
    bridge.deliver('task:deleted', 'id-1');
    bridge.deliver('window:mode', 'compact');
    bridge.deliver('tasks:reordered', null);
    bridge.deliver('project:deleted', 'p');
    expect(got).toEqual([
      ['tick', tick],
      ['created', null],
      ['deleted', 'id-1'],
      ['mode', 'compact'],
      ['reordered'],
      ['project deleted'],
    ]);
  });

  it('listen gives the whole delivery and hears only its own event', async () => {
    const seen = vi.fn();
    await listen('chat:stream', seen);
    bridge.deliver('chat:done', { thread_id: 'a', message_id: 'm' });
    bridge.deliver('chat:stream', { thread_id: 'a', delta: 'Hi' });
    expect(seen).toHaveBeenCalledTimes(1);
    expect(seen.mock.calls[0][0]).toMatchObject({ event: 'chat:stream', payload: { thread_id: 'a', delta: 'Hi' } });
  });
});

describe('ending subscriptions', () => {
  it('ends a subscription whose listen had not answered yet, once it answers', async () => {
    bridge.holdListens = true;
    const cb = vi.fn();
    const sub = onTimerTick(cb);
    endSubscription(sub);
    bridge.release();
    await flush();
    expect(bridge.handlers('timer:tick')).toHaveLength(0);
    expect(bridge.unlistenCalls).toHaveLength(1);
    bridge.deliver('timer:tick', tick);
    expect(cb).not.toHaveBeenCalled();
  });

  it('unlistens once however often the function runs, and stops the handler at once', async () => {
    const cb = vi.fn();
    const unlisten = await onTimerTick(cb);
    // A bridge that still holds the handler must not reach it after unlisten.
    const stale = bridge.handlers('timer:tick')[0];
    unlisten();
    unlisten();
    stale({ event: 'timer:tick', payload: tick });
    expect(cb).not.toHaveBeenCalled();
    expect(bridge.unlistenCalls).toHaveLength(1);
  });

  it('combines a store’s subscriptions into one cleanup that ends each of them', async () => {
    const cleanup = combineSubscriptions([onTaskCreated(() => {}), onTaskDeleted(() => {}), onTasksReordered(() => {})]);
    await flush();
    cleanup();
    cleanup();
    await flush();
    expect(bridge.unlistenCalls).toHaveLength(3);
    expect(bridge.handlers('task:created')).toHaveLength(0);
  });

  it('two subscribers each hear the event; ending one leaves the other', async () => {
    const a = vi.fn();
    const b = vi.fn();
    const subA = onTaskCreated(a);
    await onTaskCreated(b);
    bridge.deliver('task:created', null);
    endSubscription(subA);
    await flush();
    bridge.deliver('task:created', null);
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(2);
  });

  it('a failed listen rejects, and its cleanup has nothing to end and raises nothing', async () => {
    bridge.listen = () => Promise.reject({ kind: 'internal', message: 'internal: no loop' });
    const sub = onTimerTick(() => {});
    await expect(sub).rejects.toEqual({ kind: 'internal', message: 'internal: no loop' });
    const cleanup = combineSubscriptions([onTimerTick(() => {})]);
    await flush();
    expect(() => cleanup()).not.toThrow();
    await flush();
  });

  it('a bridge whose unlisten throws still counts as ended', async () => {
    bridge.listen = () => {
      return () => {
        throw new Error('listeners[eventId].handlerId is undefined');
      };
    };
    const unlisten = await onWindowMode(() => {});
    expect(() => unlisten()).not.toThrow();
  });
});

describe('emit', () => {
  it('sends the event and payload to the bridge', async () => {
    const payload = { title: 'Call Bob', notes: null, project_id: 'p' };
    await emit('capture:new_task', payload);
    expect(bridge.emit).toHaveBeenCalledWith('capture:new_task', payload);
  });

  it('rejects in the normal forms when the bridge fails or is missing', async () => {
    bridge.emit.mockRejectedValueOnce(new Error('closed'));
    await expect(emit('capture:new_note', { id: 'n', project_id: null })).rejects.toBe('closed');
    removeBridge();
    await expect(emit('capture:new_note', { id: 'n', project_id: null })).rejects.toBe(BRIDGE_MISSING);
    await expect(listen('timer:tick', () => {})).rejects.toBe(BRIDGE_MISSING);
  });
});
