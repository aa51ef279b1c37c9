import { useCallback, useEffect, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage, normalizeIpcError } from '../../api/bridge';
import { ignored } from '../../api/ignored';
import { createLogger } from '../../api/logger';
import type { SystemNotification, SystemNotificationsResult, TriageQueueItem, TriageSuggestion } from '../../api/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { RULES_EVENT, notificationKey, readRules, slices, toTriageNotification } from './inboxModel';

const log = createLogger('inbox');

/** The auto-rules, read again whenever one is set or removed. */
export function useRules() {
  const [rules, setRules] = useState(readRules);
  useEffect(() => {
    const reread = () => setRules(readRules());
    window.addEventListener(RULES_EVENT, reread);
    return () => window.removeEventListener(RULES_EVENT, reread);
  }, []);
  return rules;
}

type Suggestions = Record<string, TriageSuggestion>;

/**
 * Other applications' notifications of the last `range` seconds, read again when the range
 * changes, with the AI's suggestions for the notifications read (forgotten at each read). A
 * desktop that does not let the app read them is no failure: the answer says so instead.
 */
export function useNotifications(range: number) {
  const [result, setResult] = useState<SystemNotificationsResult | null>(null);
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [suggestions, setSuggestions] = useState<Suggestions>({});

  const load = useCallback(async () => {
    setLoading(true);
    setLoadError(null);
    try {
      const r = await api.listSystemNotifications(range, 200);
      setResult(r);
      setSuggestions({});
      log.info('loaded', { count: r.notifications.length, granted: r.permission_granted });
    } catch (e) {
      const err = normalizeIpcError(e);
      if (typeof err === 'object' && err.kind === 'unsupported') {
        // Not a failure to retry: this desktop does not let us read other applications' notifications.
        setResult({ supported: false, permission_granted: false, permission_hint: errorMessage(err), notifications: [] });
        setSuggestions({});
      } else {
        log.warn('load failed', e);
        setLoadError(errorMessage(e));
      }
    } finally {
      setLoading(false);
    }
  }, [range]);
  useEffect(() => {
    void load();
  }, [load]);

  return { result, loading, loadError, load, suggestions, setSuggestions };
}

/**
 * The pending triage queue, and which notifications were promoted from either tab (the history
 * has those); the projects are loaded for the forms that promote.
 */
export function useTriageQueue() {
  const [queue, setQueue] = useState<TriageQueueItem[]>([]);
  const [promoted, setPromoted] = useState<Set<string>>(new Set());
  const projectsLoaded = useProjectsStore((s) => s.loaded);

  const reload = useCallback(async () => {
    try {
      const [pending, history] = await Promise.all([api.listTriageQueue(true), api.listTriageQueue(false)]);
      setQueue(pending);
      setPromoted(new Set(history.filter((i) => i.promoted_task_id).map((i) => i.notif_key)));
    } catch (e) {
      log.warn('list triage queue failed', e);
    }
  }, []);
  useEffect(() => {
    void reload();
    if (!projectsLoaded) void useProjectsStore.getState().ensureLoaded().catch(ignored('inbox', 'the inbox offers no projects until they load'));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return { queue, promoted, reload };
}

export interface TriageProgress {
  done: number;
  total: number;
  fresh: number;
  cached: number;
}

/**
 * The AI's triage of the notifications shown that have no suggestion yet, a slice at a time,
 * with its progress; the queue is read again once it is done. One run at a time.
 */
export function useAutoTriage(
  suggestions: Suggestions,
  setSuggestions: (update: (m: Suggestions) => Suggestions) => void,
  reloadQueue: () => Promise<void>,
) {
  const [triaging, setTriaging] = useState(false);
  const [progress, setProgress] = useState<TriageProgress>({ done: 0, total: 0, fresh: 0, cached: 0 });
  const [triageError, setTriageError] = useState<string | null>(null);

  const run = async (visible: readonly SystemNotification[]) => {
    if (triaging) return;
    const candidates = visible.filter((n) => !suggestions[notificationKey(n)]);
    if (candidates.length === 0) return;
    setTriaging(true);
    setTriageError(null);
    let fresh = 0;
    let cached = 0;
    setProgress({ done: 0, total: candidates.length, fresh, cached });
    try {
      let start = 0;
      for (const slice of slices(candidates)) {
        const answer = await api.aiTriageNotifications(slice.map(toTriageNotification));
        fresh += answer.fresh;
        cached += answer.cached;
        setSuggestions((m) => ({ ...m, ...Object.fromEntries(answer.suggestions.map((s) => [s.key, s])) }));
        start += slice.length;
        setProgress({ done: Math.min(candidates.length, start), total: candidates.length, fresh, cached });
      }
      await reloadQueue();
      log.info('auto-triage done', { fresh, cached });
    } catch (e) {
      log.warn('auto-triage failed', e);
      setTriageError(errorMessage(e));
    } finally {
      setTriaging(false);
    }
  };

  return { triaging, progress, triageError, run };
}
