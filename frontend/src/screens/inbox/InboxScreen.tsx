import { Bell, RefreshCw, Sparkles } from 'lucide-react';
import { useMemo, useState } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import { ignored } from '../../api/ignored';
import type { SystemNotification } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { EmptyState } from '../../components/ui/EmptyState';
import { RowList } from '../../components/ui/RowList';
import { SelectField } from '../../components/ui/SelectField';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { useAutoTriage, useNotifications, useRules, useTriageQueue } from './inboxHooks';
import { RANGE_OPTIONS, defaultProject, notesFromNotification, notificationKey } from './inboxModel';
import { NotificationRow, RuleOfferBanner, RulesBar, SuggestedCard, TriageProgressBar, type PromoteChoices, type RuleOffer } from './NotificationCards';
import { TriageQueueTab } from './TriageQueueTab';

/** A notification row's height before it is measured, with the space below it. */
const NOTIFICATION_ROW_HEIGHT = 110;

/** Other applications' recent desktop notifications, the AI's triage of them and the queue of its suggestions. */
export function InboxScreen() {
  const [tab, setTab] = useState<'notifications' | 'triage'>('notifications');
  const [range, setRange] = useState(86400);
  const [appFilter, setAppFilter] = useState('');
  const [offer, setOffer] = useState<RuleOffer | null>(null);
  const [openEditing, setOpenEditing] = useState<string | null>(null);
  const projects = useProjectsStore((s) => s.projects);
  const rules = useRules();
  const { result, loading, loadError, load, suggestions, setSuggestions } = useNotifications(range);
  const { queue, promoted, reload: reloadQueue } = useTriageQueue();
  const { triaging, progress, triageError, run: runTriage } = useAutoTriage(suggestions, setSuggestions, reloadQueue);

  const activeProjects = useMemo(() => projects.filter((p) => !p.archived), [projects]);
  const fallbackProject = defaultProject(projects);

  const notifications = result?.notifications ?? [];
  const apps = useMemo(() => [...new Set(notifications.map((n) => n.source_app_name))].sort(), [notifications]);
  const visible = appFilter ? notifications.filter((n) => n.source_app_name === appFilter) : notifications;

  const autoTriage = async () => {
    if (!result) return;
    await runTriage(visible);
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
  const choices: PromoteChoices = { activeProjects, fallbackProject, createFrom };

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
        <Button iconOnly title="Refresh" disabled={loading} onClick={() => void load()}>
          <RefreshCw className={cn('h-4 w-4', loading && 'animate-spin')} aria-hidden="true" />
        </Button>
      </header>

      {offer && <RuleOfferBanner offer={offer} onClose={() => setOffer(null)} />}

      {Object.keys(rules).length > 0 && <RulesBar rules={rules} />}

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

          {triaging && <TriageProgressBar progress={progress} />}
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
                return (
                  <SuggestedCard
                    key={key}
                    n={n}
                    s={suggestions[key]}
                    editing={openEditing === key}
                    onEdit={() => setOpenEditing(key)}
                    onCloseEditing={() => setOpenEditing(null)}
                    onDismiss={async () => {
                      await api.markTriageDismissed(key).catch(ignored('inbox', 'the item may come back'));
                      await reloadQueue();
                      setSuggestions(({ [key]: _, ...rest }) => rest);
                    }}
                    choices={choices}
                  />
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
                return (
                  <NotificationRow
                    n={n}
                    done={promoted.has(key)}
                    editing={openEditing === key}
                    onEdit={() => setOpenEditing(key)}
                    onCloseEditing={() => setOpenEditing(null)}
                    choices={choices}
                  />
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
