import { mergeClassNames as cn } from '../../api/classNames';
import { createLogger } from '../../api/logger';
import type { Project, SystemNotification, TriageSuggestion } from '../../api/types';
import { Button } from '../../components/ui/Button';
import type { TriageProgress } from './inboxHooks';
import { confidencePct, removeRule, setRule, titleFromNotification, type readRules, type RuleAction } from './inboxModel';
import { NotificationHeader, ProjectChip, PromoteForm } from './parts';

const log = createLogger('inbox');

export interface RuleOffer {
  sourceAppId: string;
  sourceName: string;
  action: RuleAction;
}

/** What promoting a notification needs: the projects to offer and the one picked first. */
export interface PromoteChoices {
  activeProjects: Project[];
  fallbackProject: Project | undefined;
  createFrom: (n: SystemNotification, title: string, projectId: string) => Promise<void>;
}

interface CardProps {
  n: SystemNotification;
  /** Whether its promote form is open. */
  editing: boolean;
  onEdit: () => void;
  onCloseEditing: () => void;
  choices: PromoteChoices;
}

/** A notification the AI found actionable, with its suggestion and the ways to act on it. */
export function SuggestedCard({ n, s, editing, onEdit, onCloseEditing, onDismiss, choices }: CardProps & { s: TriageSuggestion; onDismiss: () => Promise<void> }) {
  const { activeProjects, fallbackProject, createFrom } = choices;
  const project = activeProjects.find((p) => p.id === s.suggested_project_id);
  const pct = confidencePct(s.confidence);
  return (
    <article data-testid="suggested-card" className="rounded-xl border border-accent/30 bg-bg-soft p-3">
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
      {editing ? (
        <PromoteForm
          defaultTitle={s.suggested_title?.trim() || titleFromNotification(n)}
          defaultProjectId={(project ?? fallbackProject)?.id}
          projects={activeProjects}
          submitLabel="Create task"
          onSubmit={(title, projectId) => createFrom(n, title, projectId)}
          onCancel={onCloseEditing}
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
          <Button size="sm" onClick={onEdit}>
            Edit
          </Button>
          <Button
            size="sm"
            variant="ghost"
            onClick={() => void onDismiss()}
          >
            Dismiss
          </Button>
        </div>
      )}
    </article>
  );
}

/** A notification of the list, promoted or offered for a manual triage. */
export function NotificationRow({ n, done, editing, onEdit, onCloseEditing, choices }: CardProps & { done: boolean }) {
  const { activeProjects, fallbackProject, createFrom } = choices;
  return (
    <article data-testid="notification-row" className={cn('rounded-xl border border-line bg-bg-soft p-3', done && 'opacity-60')}>
      <div className="flex items-start justify-between gap-2">
        <NotificationHeader appName={n.source_app_name} deliveredAt={n.delivered_at} />
        {done && <span className="rounded-full bg-accent/15 px-2 py-0.5 text-xs text-accent">Promoted</span>}
      </div>
      <div className="mt-2 truncate text-sm font-medium" dir="auto">{n.title}</div>
      {n.subtitle && <div className="truncate text-xs text-text-dim" dir="auto">{n.subtitle}</div>}
      {n.body && <div className="line-clamp-3 whitespace-pre-line text-xs text-text-dim" dir="auto">{n.body}</div>}
      {!done &&
        (editing ? (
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
            onCancel={onCloseEditing}
          />
        ) : (
          <Button size="sm" className="mt-2" onClick={onEdit}>
            Triage manually
          </Button>
        ))}
    </article>
  );
}

/** The offer of a rule after the same choice three times for one application. */
export function RuleOfferBanner({ offer, onClose }: { offer: RuleOffer; onClose: () => void }) {
  return (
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
          onClose();
        }}
      >
        Yes, set rule
      </Button>
      <Button size="sm" variant="ghost" onClick={onClose}>
        No thanks
      </Button>
    </div>
  );
}

/** The rules set, each with its removal. */
export function RulesBar({ rules }: { rules: ReturnType<typeof readRules> }) {
  return (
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
  );
}

/** How far the auto-triage has come. */
export function TriageProgressBar({ progress }: { progress: TriageProgress }) {
  return (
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
  );
}
