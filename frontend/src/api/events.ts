import { useEffect, useRef } from 'react';
import { BRIDGE_MISSING, getBridge, normalizeIpcError } from './bridge';
import type { EventDelivery, UnlistenFn } from './bridge';
import type {
  CaptureNewNotePayload,
  CaptureNewTaskPayload,
  Habit,
  ChatDonePayload,
  ChatErrorPayload,
  ChatStreamPayload,
  ChatToolAppliedPayload,
  ChatToolProposedPayload,
  Note,
  PhaseChangePayload,
  ResultPayload,
  SavedView,
  StoppedPayload,
  Task,
  TickPayload,
  UpdateProgress,
  WindowMode,
} from './types';
import { ignored, ignoreFailure } from './ignored';

/** Events the back end sends to every window, with their payloads. */
export interface BackEndEvents {
  'task:created': Task | null;
  /** The task; null from senders that changed several (or did not say which). */
  'task:updated': Task | null;
  'task:deleted': string;
  'tasks:reordered': null;
  /** The project events are signals: the list is read again. */
  'project:created': null;
  'project:updated': null;
  'project:deleted': null;
  /** The note; null from senders that made or changed several (or did not say which). */
  'note:created': Note | null;
  'note:updated': Note | null;
  /** The note's id; null when several went. */
  'note:deleted': string | null;
  'habit:created': Habit;
  'habit:updated': Habit;
  /** The habit's id, for the last three. */
  'habit:deleted': string;
  'habit:checkin': string;
  'habit:uncheckin': string;
  'saved_view:created': SavedView;
  'saved_view:deleted': string;
  'timer:tick': TickPayload;
  'timer:phase_change': PhaseChangePayload;
  'timer:stopped': StoppedPayload;
  'window:mode': WindowMode;
  /** A move handed to the window manager is over: the moved window's label. */
  'window:move_ended': string;
  'chat:stream': ChatStreamPayload;
  'chat:tool_call_raw': { args: unknown; name: string };
  'chat:tool_proposed': ChatToolProposedPayload;
  'chat:tool_applied': ChatToolAppliedPayload;
  'chat:done': ChatDonePayload;
  'chat:error': ChatErrorPayload;
  'tray:start_blitz': null;
  'quick:capture': null;
  'capture:open': string;
  'skill:changed': null;
  'result:open': ResultPayload;
  /** The new task ids from a requested run; null from the nightly schedule. */
  'recurring:spawned': string[] | null;
  'updater:progress': UpdateProgress;
  /** A connector window's recipe event, as the back end recorded it. */
  'webview:event': {
    provider: string;
    accountId: string;
    windowLabel: string;
    kind: string;
    payload: unknown;
    ts: number;
  };
  /** A repair of the data file has begun; the pages load again once it is over. */
  'database:repairing': null;
  /** A statement found the data file damaged; the next start repairs it. */
  'database:damaged': null;
  /**
   * The disk failed to flush changes that are made all the same (they are on every screen and in
   * the file after a restart): the back end's words for what they risk.
   */
  'database:flush_failed': string;
}

/** Events one window of the page sends to the others. */
export interface PageEvents {
  'capture:new_task': CaptureNewTaskPayload;
  'capture:new_note': CaptureNewNotePayload;
}

/** Events the page hears or sends, with their payloads. */
export interface AppEvents extends BackEndEvents, PageEvents {}

export type AppEventName = keyof AppEvents;
type PayloadOf<E extends string> = E extends AppEventName ? AppEvents[E] : unknown;

/**
 * Subscribes to an event from any sender. Resolves to the function that ends the
 * subscription; after it runs the handler is never called again, and running it twice is
 * harmless. A failed listen rejects and leaves nothing to end.
 */
export function listen<E extends AppEventName | (string & {})>(
  event: E,
  handler: (delivery: EventDelivery<PayloadOf<E>>) => void,
): Promise<UnlistenFn> {
  const bridge = getBridge();
  if (!bridge) return Promise.reject(BRIDGE_MISSING);
  let active = true;
  const guarded = (delivery: EventDelivery) => {
    if (active) handler(delivery as EventDelivery<PayloadOf<E>>);
  };
  let registered: Promise<UnlistenFn>;
  try {
    registered = Promise.resolve(bridge.listen(event, guarded));
  } catch (e) {
    return Promise.reject(normalizeIpcError(e));
  }
  return registered.then(
    (unlisten) => () => {
      if (!active) return;
      active = false;
      if (typeof unlisten !== 'function') return;
      // Removing a listener is best effort: the handler is already cut off above.
      try {
        const done: unknown = unlisten();
        if (done instanceof Promise) done.catch(ignored('events', 'the handler is already cut off'));
      } catch (e) {
        ignoreFailure('events', 'nothing left to undo', e);
      }
    },
    (e: unknown) => Promise.reject(normalizeIpcError(e)),
  );
}

/** Sends an event to every window. */
export function emit<E extends AppEventName | (string & {})>(event: E, payload: PayloadOf<E>): Promise<void> {
  const bridge = getBridge();
  if (!bridge) return Promise.reject(BRIDGE_MISSING);
  try {
    return Promise.resolve(bridge.emit(event, payload)).then(
      () => undefined,
      (e: unknown) => Promise.reject(normalizeIpcError(e)),
    );
  } catch (e) {
    return Promise.reject(normalizeIpcError(e));
  }
}

/**
 * Ends a subscription given its listen promise: at once when it has resolved, else as soon as
 * it does. A listen that failed has nothing to end.
 */
export function endSubscription(subscription: Promise<UnlistenFn>): void {
  subscription.then(
    (unlisten) => unlisten(),
    () => {},
  );
}

/** One cleanup for several subscriptions (what a store's subscribe() hands back). */
export function combineSubscriptions(subscriptions: Promise<UnlistenFn>[]): () => void {
  // Failed listens must not surface as unhandled rejections while the cleanup is pending.
  for (const s of subscriptions) s.catch(ignored('events', 'the subscription stays absent'));
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    subscriptions.forEach(endSubscription);
  };
}

const payloadOnly =
  <E extends AppEventName>(event: E) =>
  (callback: (payload: AppEvents[E]) => void): Promise<UnlistenFn> =>
    listen(event, (d) => callback(d.payload as AppEvents[E]));

const signalOnly =
  <E extends AppEventName>(event: E) =>
  (callback: () => void): Promise<UnlistenFn> =>
    listen(event, () => callback());

export const onTaskUpdated = payloadOnly('task:updated');
export const onTaskCreated = payloadOnly('task:created');
export const onTaskDeleted = payloadOnly('task:deleted');
export const onTasksReordered = signalOnly('tasks:reordered');
export const onRecurringSpawned = signalOnly('recurring:spawned');
export const onTimerTick = payloadOnly('timer:tick');
export const onTimerPhaseChange = payloadOnly('timer:phase_change');
export const onTimerStopped = payloadOnly('timer:stopped');
export const onWindowMode = payloadOnly('window:mode');
export const onProjectCreated = signalOnly('project:created');
export const onProjectUpdated = signalOnly('project:updated');
export const onProjectDeleted = signalOnly('project:deleted');
export const onNoteCreated = payloadOnly('note:created');
export const onNoteUpdated = payloadOnly('note:updated');
export const onNoteDeleted = payloadOnly('note:deleted');
/** Every habit event: the grid is read again for any of them. */
export const onHabitChanged = (callback: () => void): Promise<UnlistenFn>[] =>
  (['habit:created', 'habit:updated', 'habit:deleted', 'habit:checkin', 'habit:uncheckin'] as const).map((e) => signalOnly(e)(callback));

/**
 * Keeps a component subscribed to an event while it is mounted; the latest handler is always
 * the one called, so callers need not memoise it.
 */
export function useAppEvent<E extends AppEventName | (string & {})>(
  event: E,
  handler: (payload: PayloadOf<E>) => void,
): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const subscription = listen(event, (d) => latest.current(d.payload));
    subscription.catch(ignored('events', 'the subscription stays absent'));
    return () => endSubscription(subscription);
  }, [event]);
}
