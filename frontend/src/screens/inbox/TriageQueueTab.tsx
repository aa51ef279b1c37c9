import { CheckCheck, Inbox } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import type { Project, TriageQueueItem } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { ConfirmDialog } from '../../components/ui/ConfirmDialog';
import { EmptyState } from '../../components/ui/EmptyState';
import { SelectField } from '../../components/ui/SelectField';
import { SENDERS_EVENT, SNOOZE_EVENT, groupSimilar, isSnoozed, readSenders, readSnoozes } from './inboxModel';
import type { RuleOffer } from './NotificationCards';
import { projectOptions } from './parts';
import { QueueCard } from './QueueCard';
import { toggleSender as senderToggle, useMutedDismissal, useQueueActions, useQueueKeys, useQueueSelection, useStored } from './triageQueueHooks';

export interface TriageQueueTabProps {
  queue: TriageQueueItem[];
  activeProjects: Project[];
  defaultProjectId: string | undefined;
  onChanged: () => Promise<void>;
  onOffer: (offer: RuleOffer) => void;
  openEditing: string | null;
  setOpenEditing: (key: string | null) => void;
}

/** The stored actionable suggestions nobody has acted on yet, worked through one key at a time. */
export function TriageQueueTab({ queue, activeProjects, defaultProjectId, onChanged, onOffer, openEditing, setOpenEditing }: TriageQueueTabProps) {
  const senders = useStored(readSenders, SENDERS_EVENT);
  const snoozes = useStored(readSnoozes, SNOOZE_EVENT, 60_000);
  const [batchProject, setBatchProject] = useState<string | undefined>(defaultProjectId);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [confirm, setConfirm] = useState<'all' | 'clear' | null>(null);
  const selection = useQueueSelection();
  const { selected, setSelected, toggleSelect } = selection;
  const actions = useQueueActions({ activeProjects, defaultProjectId, onChanged, onOffer });
  const toggleSender = senderToggle(senders);

  useEffect(() => {
    if (batchProject === undefined && defaultProjectId) setBatchProject(defaultProjectId);
  }, [batchProject, defaultProjectId]);

  const now = new Date();
  const visible = queue.filter((i) => senders[i.source_app_id] !== 'muted' && !isSnoozed(snoozes, i.notif_key, now));
  const groups = groupSimilar(visible);
  // The keys walk the items as shown: a collapsed group shows only its first.
  const shown = groups.flatMap((g) => (expanded.has(g[0].notif_key) ? g : [g[0]]));

  useMutedDismissal(queue, senders, onChanged);
  const { focusIndex, setFocused } = useQueueKeys(shown, {
    promote: (i) => void actions.promote(i),
    dismiss: (i) => void actions.dismiss(i),
    edit: setOpenEditing,
    toggleSelect,
    toggleSender,
  });
  const bulkPromote = (items: TriageQueueItem[]) => actions.bulkPromote(items, batchProject, () => setSelected(new Set()));

  if (queue.length === 0)
    return (
      <EmptyState icon={Inbox} title="No pending triage items." description="Run auto-triage on the Notifications tab to populate this list." />
    );

  const card = (i: TriageQueueItem) => {
    const index = shown.indexOf(i);
    return (
      <QueueCard
        key={i.notif_key}
        i={i}
        sender={senders[i.source_app_id]}
        activeProjects={activeProjects}
        focused={index === focusIndex}
        isSelected={selected.has(i.notif_key)}
        editing={openEditing === i.notif_key}
        actions={actions}
        onFocus={() => index >= 0 && setFocused(index)}
        onToggleSelect={() => toggleSelect(i.notif_key)}
        onSender={(state) => toggleSender(i, state)}
        onEdit={() => setOpenEditing(i.notif_key)}
        onCloseEditing={() => setOpenEditing(null)}
      />
    );
  };

  return (
    <section className="flex flex-col gap-3" aria-label="Triage queue">
      <QueueToolbar
        queue={queue}
        selection={selection}
        activeProjects={activeProjects}
        batchProject={batchProject}
        setBatchProject={setBatchProject}
        bulkRunning={actions.bulkRunning}
        onPromoteChosen={(chosen) => void bulkPromote(chosen)}
        onConfirm={setConfirm}
      />

      {visible.length === 0 ? (
        <EmptyState icon={Inbox} title="All caught up." description="Snoozed or muted items aren't shown here." />
      ) : (
        groups.map((g) => {
          if (g.length === 1) return card(g[0]);
          const open = expanded.has(g[0].notif_key);
          return (
            <div key={g[0].notif_key} className="flex flex-col gap-2 rounded-xl border border-line p-2" data-testid="similar-group">
              <div className="flex flex-wrap items-center gap-2 text-xs">
                <span className="flex-1">
                  <b>{g[0].source_app_name}</b> sent {g.length} similar notifications
                </span>
                <Button size="sm" onClick={async () => { for (const i of g) await actions.promote(i); }}>
                  Promote all {g.length}
                </Button>
                <Button size="sm" variant="ghost" onClick={async () => { for (const i of g) await actions.dismiss(i); }}>
                  Dismiss all
                </Button>
                <Button
                  size="sm"
                  variant="ghost"
                  onClick={() =>
                    setExpanded((s) => {
                      const next = new Set(s);
                      if (!next.delete(g[0].notif_key)) next.add(g[0].notif_key);
                      return next;
                    })
                  }
                >
                  {open ? 'Collapse' : `Show ${g.length - 1} more`}
                </Button>
              </div>
              {(open ? g : [g[0]]).map(card)}
            </div>
          );
        })
      )}

      <ConfirmDialog
        open={confirm !== null}
        title={confirm === 'all' ? 'Promote all' : 'Clear history'}
        description={confirm === 'all' ? `Promote all ${queue.length} items?` : 'Clear all saved triage history? Future runs will re-process these.'}
        confirmLabel={confirm === 'all' ? 'Promote all' : 'Clear history'}
        onCancel={() => setConfirm(null)}
        onConfirm={() => {
          const what = confirm;
          setConfirm(null);
          if (what === 'all') void bulkPromote(queue);
          else
            api
              .clearTriageHistory()
              .then(onChanged)
              .catch((e) => window.alert(errorMessage(e)));
        }}
      />
    </section>
  );
}

interface QueueToolbarProps {
  queue: TriageQueueItem[];
  selection: ReturnType<typeof useQueueSelection>;
  activeProjects: Project[];
  batchProject: string | undefined;
  setBatchProject: (id: string) => void;
  bulkRunning: boolean;
  onPromoteChosen: (chosen: TriageQueueItem[]) => void;
  onConfirm: (what: 'all' | 'clear') => void;
}

/** The selection, the count, the project for a batch and the batch's buttons. */
function QueueToolbar({ queue, selection, activeProjects, batchProject, setBatchProject, bulkRunning, onPromoteChosen, onConfirm }: QueueToolbarProps) {
  const { selected, setSelected } = selection;
  const allSelected = queue.length > 0 && queue.every((i) => selected.has(i.notif_key));
  const someSelected = queue.some((i) => selected.has(i.notif_key));
  const chosen = queue.filter((i) => selected.has(i.notif_key));
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm">
      <button
        type="button"
        className="inline-flex items-center gap-2"
        onClick={() => setSelected(allSelected ? new Set() : new Set(queue.map((i) => i.notif_key)))}
      >
        <input
          type="checkbox"
          readOnly
          tabIndex={-1}
          checked={allSelected}
          ref={(el) => {
            if (el) el.indeterminate = someSelected && !allSelected;
          }}
        />
        {selected.size > 0 ? `${selected.size} selected` : 'Select all'}
      </button>
      <span className="text-text-faint">·</span>
      <span className="text-text-dim">
        {queue.length} {queue.length === 1 ? 'item' : 'items'} awaiting promotion.
      </span>
      <div className="ml-auto flex flex-wrap items-center gap-2">
        <SelectField value={batchProject} onValueChange={setBatchProject} options={projectOptions(activeProjects)} ariaLabel="Project for batch" placeholder="Choose project…" />
        {chosen.length > 0 && (
          <Button size="sm" variant="primary" disabled={!batchProject || bulkRunning} onClick={() => onPromoteChosen(chosen)}>
            Promote {chosen.length}
          </Button>
        )}
        <Button size="sm" disabled={!batchProject || bulkRunning} onClick={() => onConfirm('all')}>
          <CheckCheck className="h-3.5 w-3.5" aria-hidden="true" />
          Promote all
        </Button>
        <Button size="sm" variant="ghost" onClick={() => onConfirm('clear')}>
          Clear history
        </Button>
      </div>
    </div>
  );
}
