import { Bell, RefreshCw, Sparkles } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage, normalizeIpcError } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import { createLogger } from '../../api/logger';
import type { SystemNotification, SystemNotificationsResult, TriageQueueItem, TriageSuggestion } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { EmptyState } from '../../components/ui/EmptyState';
import { RowList } from '../../components/ui/RowList';
import { SelectField } from '../../components/ui/SelectField';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import {
  RANGE_OPTIONS,
  RULES_EVENT,
  confidencePct,
  defaultProject,
  notesFromNotification,
  notificationKey,
  readRules,
  removeRule,
  setRule,
  slices,
  titleFromNotification,
  toTriageNotification,
  type RuleAction,
} from './inboxModel';
import { NotificationHeader, ProjectChip, PromoteForm } from './parts';
import { TriageQueueTab } from './TriageQueueTab';
import { ignored } from '../../api/ignored';

/** A notification row's height before it is measured, with the space below it. */
const NOTIFICATION_ROW_HEIGHT = 110;
const log = createLogger('inbox');

export interface RuleOffer {
  sourceAppId: string;
  sourceName: string;
  action: RuleAction;
}

function useRules() {
  const [rules, setRules] = useState(readRules);
  useEffect(() => {
    const reread = () => setRules(readRules());
    window.addEventListener(RULES_EVENT, reread);
    return () => window.removeEventListener(RULES_EVENT, reread);
  }, []);
  return rules;
}

/** Other applications' recent desktop notifications, the AI's triage of them and the queue of its suggestions. */
export function InboxScreen() {
  const [tab, setTab] = useState<'notifications' | 'triage'>('notifications');
  const [range, setRange] = useState(86400);
  const [result, setResult] = useState<SystemNotificationsResult | null>(null);
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [appFilter, setAppFilter] = useState('');
  const [queue, setQueue] = useState<TriageQueueItem[]>([]);
  const [promoted, setPromoted] = useState<Set<string>>(new Set());
  const [offer, setOffer] = useState<RuleOffer | null>(null);
  const [suggestions, setSuggestions] = useState<Record<string, TriageSuggestion>>({});
  const [triaging, setTriaging] = useState(false);
  const [progress, setProgress] = useState({ done: 0, total: 0, fresh: 0, cached: 0 });
  const [triageError, setTriageError] = useState<string | null>(null);
  const [openEditing, setOpenEditing] = useState<string | null>(null);
  const projects = useProjectsStore((s) => s.projects);
  const projectsLoaded = useProjectsStore((s) => s.loaded);
  const rules = useRules();

  const activeProjects = useMemo(() => projects.filter((p) => !p.archived), [projects]);
  const fallbackProject = defaultProject(projects);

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

  // The pending queue, and which notifications were promoted from either tab (the history has those).
  const reloadQueue = useCallback(async () => {
    try {
      const [pending, history] = await Promise.all([api.listTriageQueue(true), api.listTriageQueue(false)]);
      setQueue(pending);
      setPromoted(new Set(history.filter((i) => i.promoted_task_id).map((i) => i.notif_key)));
    } catch (e) {
      log.warn('list triage queue failed', e);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);
  useEffect(() => {
    void reloadQueue();
    if (!projectsLoaded) void useProjectsStore.getState().ensureLoaded().catch(ignored('inbox', 'the inbox offers no projects until they load'));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const notifications = result?.notifications ?? [];
  const apps = useMemo(() => [...new Set(notifications.map((n) => n.source_app_name))].sort(), [notifications]);
  const visible = appFilter ? notifications.filter((n) => n.source_app_name === appFilter) : notifications;

  const autoTriage = async () => {
    if (!result || triaging) return;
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

  const markPromoted = async (key: string, taskId: string) => {
    await api.markTriagePromoted(key, taskId).catch(ignored('inbox', 'the item may be offered again'));
    await reloadQueue();
    setOpenEditing(null);
  };

  const createFrom = async (n: SystemNotification, title: string, projectId: string) => {
    const task = await useTasksStore.getState().create({ project_id: projectId, title, notes: notesFromNotification(n) });
    await markPromoted(notificationKey(n), task.id);
  };

  const isSuggested = (n: SystemNotification) => {
    const s = suggestions[notificationKey(n)];
    return !!s && s.actionable && !promoted.has(notificationKey(n));
  };
  const suggested = visible.filter(isSuggested);
  const others = visible.filter((n) => !isSuggested(n));
  const permitted = result?.permission_granted ?? true;

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-4 px-6 py-6" data-screen="inbox">
      <header className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <div className="text-xs font-medium uppercase tracking-wide text-text-faint">System inbox</div>
          <h1 className="text-2xl font-semibold tracking-tight">Recent notifications</h1>
          <p className="mt-1 text-sm text-text-dim">
            Everything the OS notification center has shown. Run <b>Auto-triage</b> to let the AI separate actionable items from
            chatter. Triage results are saved, so we never re-spend API credits on the same notification twice.
          </p>
        </div>
        <Button iconOnly title="Refresh" aria-label="Refresh" disabled={loading} onClick={() => void load()}>
          <RefreshCw className={cn('h-4 w-4', loading && 'animate-spin')} aria-hidden="true" />
        </Button>
      </header>

      {offer && (
        <div role="status" className="flex flex-wrap items-center gap-3 rounded-xl border border-accent/40 bg-accent/10 p-3 text-sm">
          <span className="flex-1">
            You&apos;ve {offer.action === 'dismiss' ? 'dismissed' : 'promoted'} notifications from {offer.sourceName} three times.
            Want me to do this automatically next time?
          </span>
          <Button
            size="sm"
            variant="primary"
            onClick={() => {
              setRule(offer.sourceAppId, offer.action);
              setOffer(null);
            }}
          >
            Yes, set rule
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setOffer(null)}>
            No thanks
          </Button>
        </div>
      )}

      {Object.keys(rules).length > 0 && (
        <div className="flex flex-wrap items-center gap-2 rounded-xl border border-line bg-bg-soft p-3 text-xs">
          <span className="font-medium text-text-dim">Auto-rules</span>
          {Object.entries(rules).map(([source, rule]) => (
            <span key={source} className="inline-flex items-center gap-1 rounded-full bg-bg-card px-2 py-0.5">
              {source} → {rule.action}
              <button type="button" title="Remove rule" aria-label="Remove rule" onClick={() => removeRule(source)}>
                ×
              </button>
            </span>
          ))}
        </div>
      )}

      <div role="tablist" className="flex gap-1 border-b border-line">
        <TabButton active={tab === 'notifications'} onClick={() => setTab('notifications')}>
          Notifications{result && <span className="text-text-faint"> · {visible.length}</span>}
        </TabButton>
        <TabButton active={tab === 'triage'} onClick={() => setTab('triage')}>
          Triage queue{queue.length > 0 && <span className="text-accent"> · {queue.length}</span>}
        </TabButton>
      </div>

      {loadError !== null && (
        <div role="alert" className="rounded-xl border border-prio-p1/40 bg-prio-p1/10 p-3 text-sm text-prio-p1">
          <div className="font-medium">Failed to load notifications</div>
          <div className="text-xs">{loadError}</div>
        </div>
      )}
      {result && !permitted && (
        <div role="alert" className="rounded-xl border border-warn/40 bg-warn/10 p-3 text-sm" data-testid="permission-required">
          <div className="font-medium">Permission required</div>
          <div className="text-xs text-text-dim">{result.permission_hint ?? 'Reading other applications\u2019 notifications is not possible here.'}</div>
        </div>
      )}

      {tab === 'notifications' ? (
        <section className="flex flex-col gap-3" aria-label="Notifications">
          <div className="flex flex-wrap items-center gap-2">
            <Button variant="primary" disabled={triaging || !result || visible.length === 0} onClick={() => void autoTriage()}>
              <Sparkles className={cn('h-4 w-4', triaging && 'animate-pulse')} aria-hidden="true" />
              {triaging ? 'Triaging…' : 'Auto-triage'}
            </Button>
            <SelectField
              value={String(range)}
              onValueChange={(v) => setRange(Number(v))}
              options={RANGE_OPTIONS.map((o) => ({ value: String(o.secs), label: o.label }))}
              ariaLabel="Range"
            />
            {apps.length > 0 && (
              <SelectField
                value={appFilter || '*'}
                onValueChange={(v) => setAppFilter(v === '*' ? '' : v)}
                options={[{ value: '*', label: `All apps (${apps.length})` }, ...apps.map((a) => ({ value: a, label: a }))]}
                ariaLabel="App"
              />
            )}
            {result && (
              <span className="ml-auto text-xs text-text-faint">
                {visible.length} shown · {suggested.length} actionable
              </span>
            )}
          </div>

          {triaging && (
            <div className="rounded-xl border border-line bg-bg-soft p-3 text-xs" data-testid="triage-progress">
              <div>
                Triaging {progress.done} / {progress.total} notifications
              </div>
              <div className="text-text-faint">
                {progress.fresh} new · {progress.cached} cached
              </div>
              <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-bg-card">
                <div
                  className="h-full bg-accent"
                  style={{ width: `${progress.total ? Math.round((progress.done / progress.total) * 100) : 0}%` }}
                />
              </div>
            </div>
          )}
          {triageError !== null && <div className="text-sm text-prio-p1">Auto-triage failed: {triageError}</div>}
          {loading && !result && (
            <div className="flex items-center gap-2 text-sm text-text-dim">
              <RefreshCw className="h-4 w-4 animate-spin" aria-hidden="true" /> Loading notifications…
            </div>
          )}
          {result && permitted && visible.length === 0 && <EmptyState icon={Bell} title="No notifications in this range." />}

          {suggested.length > 0 && (
            <>
              <h2 className="text-sm font-semibold">Suggested tasks</h2>
              {suggested.map((n) => {
                const key = notificationKey(n);
                const s = suggestions[key];
                const project = activeProjects.find((p) => p.id === s.suggested_project_id);
                const pct = confidencePct(s.confidence);
                return (
                  <article key={key} data-testid="suggested-card" className="rounded-xl border border-accent/30 bg-bg-soft p-3">
                    <NotificationHeader appName={n.source_app_name} deliveredAt={n.delivered_at} />
                    <div className="mt-2 truncate text-sm font-medium" dir="auto">{n.title}</div>
                    {n.body && <div className="line-clamp-2 text-xs text-text-dim" dir="auto">{n.body}</div>}
                    <div className="mt-2 flex flex-wrap items-center gap-1 rounded-lg bg-bg-card/60 p-2 text-xs">
                      <span className="text-text-faint">AI suggests:</span>
                      <ProjectChip project={project} />
                      {pct !== null && <span className="text-text-faint">· {pct}% confidence</span>}
                      {s.suggested_title && <span>→ {s.suggested_title}</span>}
                      {s.reason && <i className="w-full text-text-dim">{s.reason}</i>}
                    </div>
                    {openEditing === key ? (
                      <PromoteForm
                        defaultTitle={s.suggested_title?.trim() || titleFromNotification(n)}
                        defaultProjectId={(project ?? fallbackProject)?.id}
                        projects={activeProjects}
                        submitLabel="Create task"
                        onSubmit={(title, projectId) => createFrom(n, title, projectId)}
                        onCancel={() => setOpenEditing(null)}
                      />
                    ) : (
                      <div className="mt-2 flex gap-2">
                        <Button
                          size="sm"
                          variant="primary"
                          onClick={() => {
                            const target = project ?? fallbackProject;
                            if (!target) return;
                            createFrom(n, s.suggested_title?.trim() || titleFromNotification(n), target.id).catch((e) =>
                              log.warn('create task failed', e),
                            );
                          }}
                        >
                          Create task
                        </Button>
                        <Button size="sm" onClick={() => setOpenEditing(key)}>
                          Edit
                        </Button>
                        <Button
                          size="sm"
                          variant="ghost"
                          onClick={async () => {
                            await api.markTriageDismissed(key).catch(ignored('inbox', 'the item may come back'));
                            await reloadQueue();
                            setSuggestions(({ [key]: _, ...rest }) => rest);
                          }}
                        >
                          Dismiss
                        </Button>
                      </div>
                    )}
                  </article>
                );
              })}
              {others.length > 0 && <h2 className="text-sm font-semibold">Other notifications</h2>}
            </>
          )}
          {/* A long history of notifications mounts only the rows near the screen. */}
          {others.length > 0 && (
            <RowList
              items={others}
              rowHeight={NOTIFICATION_ROW_HEIGHT}
              getKey={notificationKey}
              rowClassName="pb-3"
              renderRow={(n) => {
                const key = notificationKey(n);
                const done = promoted.has(key);
                return (
                  <article data-testid="notification-row" className={cn('rounded-xl border border-line bg-bg-soft p-3', done && 'opacity-60')}>
                    <div className="flex items-start justify-between gap-2">
                      <NotificationHeader appName={n.source_app_name} deliveredAt={n.delivered_at} />
                      {done && <span className="rounded-full bg-accent/15 px-2 py-0.5 text-xs text-accent">Promoted</span>}
                    </div>
                    <div className="mt-2 truncate text-sm font-medium" dir="auto">{n.title}</div>
                    {n.subtitle && <div className="truncate text-xs text-text-dim">{n.subtitle}</div>}
                    {n.body && <div className="line-clamp-3 whitespace-pre-line text-xs text-text-dim">{n.body}</div>}
                    {!done &&
                      (openEditing === key ? (
                        <PromoteForm
                          defaultTitle={titleFromNotification(n)}
                          defaultProjectId={fallbackProject?.id}
                          projects={activeProjects}
                          submitLabel="Create task"
                          onSubmit={(title, projectId) =>
                            createFrom(n, title, projectId).catch((e) => {
                              log.warn('triage create failed', e);
                              throw e;
                            })
                          }
                          onCancel={() => setOpenEditing(null)}
                        />
                      ) : (
                        <Button size="sm" className="mt-2" onClick={() => setOpenEditing(key)}>
                          Triage manually
                        </Button>
                      ))}
                  </article>
                );
              }}
            />
          )}
        </section>
      ) : (
        <TriageQueueTab
          queue={queue}
          activeProjects={activeProjects}
          defaultProjectId={fallbackProject?.id}
          onChanged={reloadQueue}
          onOffer={setOffer}
          openEditing={openEditing}
          setOpenEditing={setOpenEditing}
        />
      )}
    </div>
  );
}

function TabButton({ active, onClick, children }: { active: boolean; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={active}
      onClick={onClick}
      className={cn('-mb-px border-b-2 px-3 py-2 text-sm', active ? 'border-accent text-text' : 'border-transparent text-text-dim hover:text-text')}
    >
      {children}
    </button>
  );
}
