import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import { createLogger } from '../../api/logger';
import type { Project, TriageQueueItem } from '../../api/types';
import { useTasksStore } from '../../stores/tasksStore';
import { setTimeBlock } from '../../stores/timeBlocksStore';
import { useToastStore } from '../../stores/toastStore';
import {
  SNOOZE_PRESETS,
  appendFeedback,
  endOfWorkday,
  itemTaskTitle,
  notesFromTriageItem,
  parseActions,
  recordDecision,
  setSender,
  snooze,
  type SenderState,
} from './inboxModel';
import type { RuleOffer } from './NotificationCards';
import { isolate } from '../../lib/bidi';

const log = createLogger('inbox');

/** A value kept in the page's storage, read again on its event (and every `everyMs`, when set). */
export function useStored<T>(read: () => T, event: string, everyMs?: number): T {
  const [value, setValue] = useState(read);
  useEffect(() => {
    const reread = () => setValue(read());
    window.addEventListener(event, reread);
    const timer = everyMs ? window.setInterval(reread, everyMs) : undefined;
    return () => {
      window.removeEventListener(event, reread);
      if (timer) window.clearInterval(timer);
    };
  }, [read, event, everyMs]);
  return value;
}

/** Items of muted senders are dismissed as they arrive; the queue is read again after. */
export function useMutedDismissal(queue: TriageQueueItem[], senders: Record<string, SenderState>, onChanged: () => Promise<void>): void {
  const queueLength = queue.length;
  useEffect(() => {
    let alive = true;
    const muted = queue.filter((i) => senders[i.source_app_id] === 'muted');
    if (muted.length === 0) return;
    void (async () => {
      for (const i of muted) {
        if (!alive) return;
        await api.markTriageDismissed(i.notif_key).catch(ignored('inbox', 'the item may come back to the queue'));
      }
      if (alive) await onChanged();
    })();
    return () => {
      alive = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [senders, queueLength]);
}

export interface QueueContext {
  activeProjects: Project[];
  defaultProjectId: string | undefined;
  onChanged: () => Promise<void>;
  onOffer: (offer: RuleOffer) => void;
}

/**
 * What can be done with a queue item: promote it to a task (as suggested, as edited, split into
 * several by the AI, or as a time block), dismiss it, tell the AI it was wrong, and promote many
 * at once. Each promotion and dismissal can be undone for a moment; the third alike choice for
 * a sender offers a rule.
 */
export function useQueueActions({ activeProjects, defaultProjectId, onChanged, onOffer }: QueueContext) {
  const [splitting, setSplitting] = useState<string | null>(null);
  const [bulkRunning, setBulkRunning] = useState(false);
  const create = useTasksStore((s) => s.create);
  const push = useToastStore((s) => s.push);

  const projectFor = (i: TriageQueueItem) => activeProjects.find((p) => p.id === i.suggested_project_id)?.id ?? defaultProjectId;

  const offerIfDue = (i: TriageQueueItem, action: 'promote' | 'dismiss') => {
    if (recordDecision(i.source_app_id, action).offerRule) onOffer({ sourceAppId: i.source_app_id, sourceName: i.source_app_name, action });
  };

  // The task goes and the item is pending again, as before the promotion.
  const undoPromotion = async (i: TriageQueueItem, taskId: string) => {
    await useTasksStore.getState().remove(taskId).catch(ignored('inbox', 'the task made from the item stays'));
    await api.restoreTriageItem(i.notif_key).catch(ignored('inbox', 'the item stays out of the queue'));
    await onChanged();
  };

  const promote = async (i: TriageQueueItem) => {
    const projectId = projectFor(i);
    if (!projectId) return;
    try {
      const title = itemTaskTitle(i);
      const task = await create({ project_id: projectId, title, notes: notesFromTriageItem(i) });
      await api.markTriagePromoted(i.notif_key, task.id);
      offerIfDue(i, 'promote');
      push({
        title: `Promoted to ${isolate(title)}`,
        description: 'Undo (5s)',
        action: {
          label: 'Undo',
          onClick: () => void undoPromotion(i, task.id),
        },
      });
      await onChanged();
    } catch (e) {
      log.warn('promote failed', e);
    }
  };

  /** Promotes with the title and project of the edit form, closed once it is; a failure stays in the form. */
  const promoteEdited = async (i: TriageQueueItem, title: string, projectId: string, closeForm: () => void) => {
    try {
      const task = await create({ project_id: projectId, title, notes: notesFromTriageItem(i) });
      await api.markTriagePromoted(i.notif_key, task.id);
      closeForm();
      await onChanged();
    } catch (e) {
      log.warn('queue promote failed', e);
      throw e;
    }
  };

  const dismiss = async (i: TriageQueueItem) => {
    try {
      await api.markTriageDismissed(i.notif_key);
      offerIfDue(i, 'dismiss');
      push({
        title: 'Dismissed',
        description: `${isolate(i.source_app_name)} - Undo (5s)`,
        action: {
          label: 'Undo',
          onClick: () => {
            void api
              .restoreTriageItem(i.notif_key)
              .catch(ignored('inbox', 'the item stays out of the queue'))
              .then(onChanged);
          },
        },
      });
      await onChanged();
    } catch (e) {
      log.warn('dismiss failed', e);
    }
  };

  const split = async (i: TriageQueueItem) => {
    setSplitting(i.notif_key);
    try {
      const text = [i.notif_title, i.notif_subtitle, i.notif_body].filter(Boolean).join('\n');
      const actions = parseActions(await api.aiExtractActionsFromText(text));
      if (actions === null) {
        push({ title: 'Split failed', description: 'AI returned invalid JSON.' });
        return;
      }
      if (actions.length === 0) {
        push({ title: 'No actions found', description: 'AI did not detect any action items.' });
        return;
      }
      const projectId = projectFor(i);
      if (!projectId) return;
      const made: string[] = [];
      for (const a of actions.slice(0, 8)) {
        const title = typeof a.title === 'string' ? a.title.trim().slice(0, 200) : '';
        if (!title) continue;
        const task = await create({
          project_id: projectId,
          title,
          notes: notesFromTriageItem(i),
          ...(typeof a.priority === 'number' ? { priority: a.priority } : {}),
          estimated_minutes: typeof a.estimated_minutes === 'number' ? a.estimated_minutes : null,
          deadline_at: typeof a.deadline === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(a.deadline) ? endOfWorkday(a.deadline) : null,
        });
        made.push(task.id);
      }
      if (made.length > 0) {
        await api.markTriagePromoted(i.notif_key, made[0]);
        push({ title: `Split into ${made.length} tasks` });
        await onChanged();
      }
    } catch (e) {
      log.warn('split failed', e);
    } finally {
      setSplitting(null);
    }
  };

  const schedule = async (i: TriageQueueItem, date: string, hour: number) => {
    const projectId = projectFor(i);
    if (!projectId) return;
    try {
      const task = await create({
        project_id: projectId,
        title: i.suggested_title?.trim() || i.notif_title || `Meeting from ${i.source_app_name}`,
        notes: notesFromTriageItem(i),
        scheduled_for_date: date,
        estimated_minutes: 60,
      });
      const slot = `${date}_${String(hour).padStart(2, '0')}`;
      setTimeBlock(slot, task.id);
      await api.markTriagePromoted(i.notif_key, task.id);
      push({
        title: `Scheduled for ${date} ${hour}:00`,
        description: 'Undo (5s)',
        action: {
          label: 'Undo',
          onClick: () => {
            setTimeBlock(slot, null);
            void undoPromotion(i, task.id);
          },
        },
      });
      await onChanged();
    } catch (e) {
      log.warn('schedule failed', e);
    }
  };

  const markWrong = (i: TriageQueueItem) => {
    appendFeedback(i);
    push({ title: 'Thanks - feedback saved', description: 'Future triage will learn from this.' });
  };

  /** Promotes every item into one project, one after another; returns once the queue is read again. */
  const bulkPromote = async (items: TriageQueueItem[], projectId: string | undefined, done: () => void) => {
    if (bulkRunning || !projectId) return;
    setBulkRunning(true);
    for (const i of items) {
      try {
        const task = await create({ project_id: projectId, title: itemTaskTitle(i), notes: notesFromTriageItem(i) });
        await api.markTriagePromoted(i.notif_key, task.id);
      } catch (e) {
        log.warn('bulk promote failed', e);
      }
    }
    done();
    setBulkRunning(false);
    await onChanged();
  };

  return { projectFor, promote, promoteEdited, dismiss, split, splitting, schedule, markWrong, bulkPromote, bulkRunning };
}

/** The items picked for a bulk promotion. */
export function useQueueSelection() {
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const toggleSelect = (key: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (!next.delete(key)) next.add(key);
      return next;
    });
  return { selected, setSelected, toggleSelect };
}

export interface QueueKeyActions {
  promote: (i: TriageQueueItem) => void;
  dismiss: (i: TriageQueueItem) => void;
  edit: (key: string) => void;
  toggleSelect: (key: string) => void;
  toggleSender: (i: TriageQueueItem, state: SenderState) => void;
}

/**
 * The keys walk the items as shown (J/K or the arrows) and act on the focused one: P promotes,
 * D dismisses, S snoozes, E edits, X selects, V and M mark its sender VIP or muted. Typing in a
 * field types.
 */
export function useQueueKeys(shown: TriageQueueItem[], actions: QueueKeyActions) {
  const [focused, setFocused] = useState(0);
  const focusIndex = Math.min(focused, Math.max(0, shown.length - 1));
  const keyState = useRef({ shown, focusIndex, actions });
  keyState.current = { shown, focusIndex, actions };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT' || t.isContentEditable)) return;
      const s = keyState.current;
      const item = s.shown[s.focusIndex];
      const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
      const act = (fn: () => void) => {
        e.preventDefault();
        fn();
      };
      switch (key) {
        case 'j':
        case 'ArrowDown':
          return act(() => setFocused(Math.min(s.shown.length - 1, s.focusIndex + 1)));
        case 'k':
        case 'ArrowUp':
          return act(() => setFocused(Math.max(0, s.focusIndex - 1)));
      }
      if (!item) return;
      switch (key) {
        case 'p':
          return act(() => s.actions.promote(item));
        case 'd':
          return act(() => s.actions.dismiss(item));
        case 's':
          return act(() => snooze(item.notif_key, SNOOZE_PRESETS[0].until(new Date())));
        case 'e':
          return act(() => s.actions.edit(item.notif_key));
        case 'x':
          return act(() => s.actions.toggleSelect(item.notif_key));
        case 'v':
          return act(() => s.actions.toggleSender(item, 'vip'));
        case 'm':
          return act(() => s.actions.toggleSender(item, 'muted'));
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return { focusIndex, setFocused };
}

/** Marks a sender VIP or muted, or takes the mark off when it is the one it has. */
export const toggleSender = (senders: Record<string, SenderState>) => (i: TriageQueueItem, state: SenderState) =>
  setSender(i.source_app_id, senders[i.source_app_id] === state ? null : state);
