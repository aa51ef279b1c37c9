import { Plus, Power, Repeat, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import { useAppEvent } from '../../api/events';
import type { RecurringRule } from '../../api/types';
import { ASK_AI_CLEAR_EDGE } from '../../components/copilot/askAiClearance';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { Button, ColorDot, ConfirmDialog, ReadFailed, RowList } from '../../components/ui';
import { focusWhenShown } from '../../components/ui/focusReturn';
import { markNewRow } from '../../components/ui/newRow';
import { useProjectsStore } from '../../stores/projectsStore';
import { pushToast } from '../../stores/toastStore';
import { RecurringRuleDialog } from './RecurringRuleDialog';
import { buildCreate, buildPatch, describeRule, formFromRule, newRuleForm, type RuleForm } from './recurringModel';
import { ignored, ignoreFailure } from '../../api/ignored';
import { inQuotes } from '../../lib/spoken';

const ROW_HEIGHT = 56;

/** The row of rule `id`, once the list shows it. */
const ruleRowTarget = (id: string) => () =>
  [...document.querySelectorAll<HTMLElement>('[data-row-id]')].find((r) => r.dataset.rowId === id)?.querySelector<HTMLElement>('[data-testid=rule-row] [data-row-focus]') ?? null;

/** The recurring rules from which the spawner makes tasks ahead of time. */
export function RecurringScreen() {
  const projects = useProjectsStore((s) => s.projects);
  const projectsById = useProjectsStore((s) => s.byId);
  const [rules, setRules] = useState<RecurringRule[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const [editing, setEditing] = useState<RuleForm | null>(null);
  const [deleting, setDeleting] = useState<RecurringRule | null>(null);

  const load = useCallback(async () => {
    try {
      setRules(await api.listRecurring());
      setLoaded(true);
      setReadFailure(null);
    } catch (e) {
      ignoreFailure('recurring', 'the screen says the rules could not be read', e);
      setReadFailure(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    const store = useProjectsStore.getState();
    store.ensureLoaded().catch(ignored('recurring', 'rules show without project names until they load'));
    void load();
  }, [load]);
  // Spawner runs move the next dates on.
  useAppEvent('recurring:spawned', () => void load());

  const save = async (form: RuleForm) => {
    try {
      if (form.id) await api.updateRecurring(form.id, buildPatch(form));
      else {
        // The new rule is brought into view and marked, wherever the list puts it, and takes the
        // focus there: the way back to "New rule" would scroll the list back to its top.
        const { id } = await api.createRecurring(buildCreate(form));
        markNewRow(id);
        focusWhenShown(ruleRowTarget(id), { preventScroll: true });
      }
    } catch (e) {
      pushToast('Save failed', errorMessage(e));
      throw e;
    }
    setEditing(null);
    pushToast(form.id ? 'Rule updated' : 'Rule created');
    // The rule's tasks for the coming week appear now rather than at the next nightly run.
    await api.runRecurringSpawner().catch(ignored('recurring', 'no tasks are made now; the nightly run makes them'));
    await load();
  };

  const toggleActive = async (rule: RecurringRule) => {
    await api.updateRecurring(rule.id, { active: rule.active !== 1 }).catch(ignored('recurring', 'the rule stays as it was'));
    await load();
  };

  const confirmDelete = async () => {
    const rule = deleting;
    setDeleting(null);
    if (!rule) return;
    await api.deleteRecurring(rule.id).catch(ignored('recurring', 'the rule stays'));
    await load();
  };

  return (
    // The rows' buttons at their right end keep clear of the Ask AI button where the list fills the window.
    <div className={cn('mx-auto flex w-full max-w-4xl flex-col gap-5 px-6 py-6', ASK_AI_CLEAR_EDGE)} data-screen="recurring">
      <header className="flex items-end gap-2">
        <div className="min-w-0 flex-1">
          <p className="text-xs text-text-faint">Automation</p>
          <div className="flex items-center gap-1">
            <Repeat className="h-5 w-5 text-accent" aria-hidden="true" />
            <h1 className="text-2xl font-semibold tracking-tight">Recurring rules</h1>
            <TutorialButton tutorialKey="recurring" />
          </div>
          <p className="mt-1 text-sm text-text-dim">Tasks that spawn on a schedule.</p>
        </div>
        <Button variant="primary" onClick={() => setEditing(newRuleForm(projects[0]?.id))} data-testid="new-rule">
          <Plus className="h-4 w-4" aria-hidden="true" />
          New rule
        </Button>
      </header>

      {readFailure !== null ? (
        <ReadFailed what="The recurring rules" message={readFailure} onRetry={load} />
      ) : loaded && rules.length === 0 ? (
        <p className="rounded-xl border border-line p-6 text-sm text-text-faint" data-testid="rules-empty">
          No recurring rules. Click "New rule" to add one.
        </p>
      ) : (
        <RowList
          testId="rule-list"
          label="Recurring rules"
          className="overflow-hidden rounded-xl border border-line"
          rowClassName="border-b border-line last:border-b-0"
          items={rules}
          rowHeight={ROW_HEIGHT}
          getKey={(rule) => rule.id}
          renderRow={(rule) => {
            const project = projectsById[rule.project_id];
            return (
              <RuleRow
                rule={rule}
                projectColor={project?.color}
                projectName={project?.name}
                onOpen={() => setEditing(formFromRule(rule))}
                onToggle={() => void toggleActive(rule)}
                onDelete={() => setDeleting(rule)}
              />
            );
          }}
        />
      )}

      <RecurringRuleDialog
        open={editing !== null}
        initial={editing ?? newRuleForm(undefined)}
        projects={projects}
        onClose={() => setEditing(null)}
        onSave={save}
      />
      <ConfirmDialog
        open={deleting !== null}
        title="Delete recurring rule"
        description="Delete this recurring rule? Existing tasks stay."
        onConfirm={() => void confirmDelete()}
        onCancel={() => setDeleting(null)}
      />
    </div>
  );
}

interface RuleRowProps {
  rule: RecurringRule;
  projectColor?: string;
  projectName?: string;
  onOpen: () => void;
  onToggle: () => void;
  onDelete: () => void;
}

function RuleRow({ rule, projectColor, projectName, onOpen, onToggle, onDelete }: RuleRowProps) {
  const active = rule.active === 1;
  const title = rule.title_template;
  const detailId = `rule-${rule.id}-detail`;
  return (
    // An item of the rules' list named by its title: the title opens the rule, and the row's
    // two buttons, each naming the rule, stand beside it (a click elsewhere on the row opens it too).
    <div
      role="listitem"
      aria-label={title}
      data-row=""
      onClick={onOpen}
      className={cn('flex h-14 cursor-pointer items-center gap-3 px-4 hover:bg-bg-soft', !active && 'opacity-60')}
      data-testid="rule-row"
      data-title={title}
    >
      <button
        type="button"
        tabIndex={-1}
        data-row-focus=""
        aria-label={title}
        aria-describedby={detailId}
        onClick={(e) => {
          e.stopPropagation();
          onOpen();
        }}
        className="min-w-0 flex-1 rounded text-left focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50"
      >
        <span className="flex items-center gap-2">
          {projectColor && <ColorDot color={projectColor} />}
          <span className="truncate text-sm font-medium" dir="auto">{title}</span>
        </span>
        <span id={detailId} className="block truncate text-xs text-text-faint" data-testid="rule-detail">
          {describeRule(rule)}
          {projectName !== undefined && (
            <>
              {' · '}
              <bdi>{projectName}</bdi>
            </>
          )}
        </span>
      </button>
      <Button
        variant="ghost"
        size="sm"
        iconOnly
        tabIndex={-1}
        title={active ? `Disable ${inQuotes(title)}` : `Enable ${inQuotes(title)}`}
        aria-pressed={active}
        className={cn(active && 'text-accent')}
        onClick={(e) => {
          e.stopPropagation();
          onToggle();
        }}
      >
        <Power className="h-4 w-4" aria-hidden="true" />
      </Button>
      <Button
        variant="danger"
        size="sm"
        iconOnly
        tabIndex={-1}
        title={`Delete ${inQuotes(title)}`}
        onClick={(e) => {
          e.stopPropagation();
          onDelete();
        }}
      >
        <Trash2 className="h-4 w-4" aria-hidden="true" />
      </Button>
    </div>
  );
}
