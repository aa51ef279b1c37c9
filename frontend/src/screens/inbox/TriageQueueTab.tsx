import * as Popover from '@radix-ui/react-popover';
import { BellOff, CheckCheck, Clock, Inbox, Star } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import { createLogger } from '../../api/logger';
import type { Project, TriageQueueItem } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { ConfirmDialog } from '../../components/ui/ConfirmDialog';
import { DatePicker } from '../../components/ui/DatePicker';
import { EmptyState } from '../../components/ui/EmptyState';
import { SelectField } from '../../components/ui/SelectField';
import { useTasksStore } from '../../stores/tasksStore';
import { setTimeBlock } from '../../stores/timeBlocksStore';
import { useToastStore } from '../../stores/toastStore';
import type { RuleOffer } from './InboxScreen';
import {
  SENDERS_EVENT,
  SNOOZE_EVENT,
  SNOOZE_PRESETS,
  appendFeedback,
  confidencePct,
  confidenceTone,
  endOfWorkday,
  groupSimilar,
  isSnoozed,
  itemTaskTitle,
  looksLikeMeeting,
  notesFromTriageItem,
  parseActions,
  readSenders,
  readSnoozes,
  recordDecision,
  setSender,
  snooze,
  suggestMeetingSlot,
  type SenderState,
} from './inboxModel';
import { NotificationHeader, ProjectChip, PromoteForm, projectOptions } from './parts';
import { ignored } from '../../api/ignored';

const log = createLogger('inbox');

function useStored<T>(read: () => T, event: string, everyMs?: number): T {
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

const TONE = { high: 'bg-prio-p3/15 text-prio-p3', mid: 'bg-prio-p2/15 text-prio-p2', low: 'bg-prio-p1/15 text-prio-p1' };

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
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [batchProject, setBatchProject] = useState<string | undefined>(defaultProjectId);
  const [bulkRunning, setBulkRunning] = useState(false);
  const [focused, setFocused] = useState(0);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [splitting, setSplitting] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<'all' | 'clear' | null>(null);
  const create = useTasksStore((s) => s.create);
  const push = useToastStore((s) => s.push);

  useEffect(() => {
    if (batchProject === undefined && defaultProjectId) setBatchProject(defaultProjectId);
  }, [batchProject, defaultProjectId]);

  const now = new Date();
  const visible = queue.filter((i) => senders[i.source_app_id] !== 'muted' && !isSnoozed(snoozes, i.notif_key, now));
  const groups = groupSimilar(visible);
  // The keys walk the items as shown: a collapsed group shows only its first.
  const shown = groups.flatMap((g) => (expanded.has(g[0].notif_key) ? g : [g[0]]));
  const focusIndex = Math.min(focused, Math.max(0, shown.length - 1));

  // Items of muted senders are dismissed as they arrive.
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

  const projectFor = (i: TriageQueueItem) =>
    activeProjects.find((p) => p.id === i.suggested_project_id)?.id ?? defaultProjectId;

  const offerIfDue = (i: TriageQueueItem, action: 'promote' | 'dismiss') => {
    if (recordDecision(i.source_app_id, action).offerRule)
      onOffer({ sourceAppId: i.source_app_id, sourceName: i.source_app_name, action });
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
        title: `Promoted to ${title}`,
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

  const dismiss = async (i: TriageQueueItem) => {
    try {
      await api.markTriageDismissed(i.notif_key);
      offerIfDue(i, 'dismiss');
      push({
        title: 'Dismissed',
        description: `${i.source_app_name} - Undo (5s)`,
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

  const toggleSender = (i: TriageQueueItem, state: SenderState) =>
    setSender(i.source_app_id, senders[i.source_app_id] === state ? null : state);
  const toggleSelect = (key: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (!next.delete(key)) next.add(key);
      return next;
    });

  const bulkPromote = async (items: TriageQueueItem[]) => {
    if (bulkRunning || !batchProject) return;
    setBulkRunning(true);
    for (const i of items) {
      try {
        const task = await create({ project_id: batchProject, title: itemTaskTitle(i), notes: notesFromTriageItem(i) });
        await api.markTriagePromoted(i.notif_key, task.id);
      } catch (e) {
        log.warn('bulk promote failed', e);
      }
    }
    setSelected(new Set());
    setBulkRunning(false);
    await onChanged();
  };

  // The keys act on the focused item; typing in a field types.
  const keyState = useRef({ shown, focusIndex, promote, dismiss, toggleSender, toggleSelect, setOpenEditing });
  keyState.current = { shown, focusIndex, promote, dismiss, toggleSender, toggleSelect, setOpenEditing };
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
          return act(() => void s.promote(item));
        case 'd':
          return act(() => void s.dismiss(item));
        case 's':
          return act(() => snooze(item.notif_key, SNOOZE_PRESETS[0].until(new Date())));
        case 'e':
          return act(() => s.setOpenEditing(item.notif_key));
        case 'x':
          return act(() => s.toggleSelect(item.notif_key));
        case 'v':
          return act(() => s.toggleSender(item, 'vip'));
        case 'm':
          return act(() => s.toggleSender(item, 'muted'));
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const allSelected = queue.length > 0 && queue.every((i) => selected.has(i.notif_key));
  const someSelected = queue.some((i) => selected.has(i.notif_key));
  const chosen = queue.filter((i) => selected.has(i.notif_key));

  if (queue.length === 0)
    return (
      <EmptyState icon={Inbox} title="No pending triage items." description="Run auto-triage on the Notifications tab to populate this list." />
    );

  const renderCard = (i: TriageQueueItem) => {
    const index = shown.indexOf(i);
    const sender = senders[i.source_app_id];
    const project = activeProjects.find((p) => p.id === i.suggested_project_id);
    const pct = confidencePct(i.confidence);
    const isSelected = selected.has(i.notif_key);
    return (
      <article
        key={i.notif_key}
        data-testid="queue-card"
        data-focused={index === focusIndex || undefined}
        onClick={() => index >= 0 && setFocused(index)}
        className={cn(
          'group relative rounded-xl border bg-bg-soft p-3',
          isSelected ? 'border-accent bg-accent/10' : sender === 'vip' ? 'border-prio-p2' : 'border-line',
          index === focusIndex && 'ring-2 ring-accent',
        )}
      >
        <button
          type="button"
          aria-label={isSelected ? 'Deselect' : 'Select'}
          aria-pressed={isSelected}
          onClick={() => toggleSelect(i.notif_key)}
          className={cn('absolute left-1 top-1 h-4 w-4 rounded border border-line', isSelected ? 'bg-accent' : 'opacity-50 group-hover:opacity-100')}
        />
        <div className="flex items-start justify-between gap-2">
          <NotificationHeader appName={i.source_app_name} deliveredAt={i.delivered_at} star={sender === 'vip'} />
          <div className="flex gap-1">
            <Button size="sm" iconOnly variant="ghost" title={sender === 'vip' ? 'Remove VIP' : 'Mark sender as VIP'} onClick={() => toggleSender(i, 'vip')}>
              <Star className={cn('h-3.5 w-3.5', sender === 'vip' && 'fill-current text-prio-p2')} aria-hidden="true" />
            </Button>
            <Button size="sm" iconOnly variant="ghost" title={sender === 'muted' ? 'Unmute sender' : 'Mute sender (auto-dismiss)'} onClick={() => toggleSender(i, 'muted')}>
              <BellOff className="h-3.5 w-3.5" aria-hidden="true" />
            </Button>
          </div>
        </div>
        <div className="mt-2 truncate text-sm font-medium">{i.notif_title}</div>
        {i.notif_body && <div className="line-clamp-2 text-xs text-text-dim">{i.notif_body}</div>}
        <div className="mt-2 flex flex-wrap items-center gap-1 rounded-lg bg-bg-card/60 p-2 text-xs">
          <span className="text-text-faint">AI suggests:</span>
          <ProjectChip project={project} />
          {pct !== null && <span className={cn('rounded-full px-1.5', TONE[confidenceTone(pct)])}>{pct}%</span>}
          <button type="button" className="text-text-faint underline" title="AI got this wrong - record feedback" onClick={() => markWrong(i)}>
            Wrong
          </button>
          {i.suggested_title && <span>→ {i.suggested_title}</span>}
          {i.reason && <i className="w-full text-text-dim">{i.reason}</i>}
        </div>
        {openEditing === i.notif_key ? (
          <PromoteForm
            defaultTitle={i.suggested_title?.trim() || i.notif_title}
            defaultProjectId={projectFor(i)}
            projects={activeProjects}
            submitLabel="Promote"
            onSubmit={async (title, projectId) => {
              try {
                const task = await create({ project_id: projectId, title, notes: notesFromTriageItem(i) });
                await api.markTriagePromoted(i.notif_key, task.id);
                setOpenEditing(null);
                await onChanged();
              } catch (e) {
                log.warn('queue promote failed', e);
                throw e;
              }
            }}
            onCancel={() => setOpenEditing(null)}
          />
        ) : (
          <div className="mt-2 flex flex-wrap gap-2">
            <Button size="sm" variant="primary" onClick={() => void promote(i)}>
              Promote to task
            </Button>
            <Button size="sm" onClick={() => setOpenEditing(i.notif_key)}>
              Edit
            </Button>
            <Button size="sm" title="Use AI to split this into multiple tasks" disabled={splitting === i.notif_key} onClick={() => void split(i)}>
              {splitting === i.notif_key ? 'Splitting…' : 'Split'}
            </Button>
            <SnoozeMenu onPick={(until) => snooze(i.notif_key, until)} />
            <ScheduleBlockButton item={i} onSchedule={(date, hour) => void schedule(i, date, hour)} />
            <Button size="sm" variant="ghost" onClick={() => void dismiss(i)}>
              Dismiss
            </Button>
          </div>
        )}
      </article>
    );
  };

  return (
    <section className="flex flex-col gap-3" aria-label="Triage queue">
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
            <Button size="sm" variant="primary" disabled={!batchProject || bulkRunning} onClick={() => void bulkPromote(chosen)}>
              Promote {chosen.length}
            </Button>
          )}
          <Button size="sm" disabled={!batchProject || bulkRunning} onClick={() => setConfirm('all')}>
            <CheckCheck className="h-3.5 w-3.5" aria-hidden="true" />
            Promote all
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setConfirm('clear')}>
            Clear history
          </Button>
        </div>
      </div>

      {visible.length === 0 ? (
        <EmptyState icon={Inbox} title="All caught up." description="Snoozed or muted items aren't shown here." />
      ) : (
        groups.map((g) => {
          if (g.length === 1) return renderCard(g[0]);
          const open = expanded.has(g[0].notif_key);
          return (
            <div key={g[0].notif_key} className="flex flex-col gap-2 rounded-xl border border-line p-2" data-testid="similar-group">
              <div className="flex flex-wrap items-center gap-2 text-xs">
                <span className="flex-1">
                  <b>{g[0].source_app_name}</b> sent {g.length} similar notifications
                </span>
                <Button size="sm" onClick={async () => { for (const i of g) await promote(i); }}>
                  Promote all {g.length}
                </Button>
                <Button size="sm" variant="ghost" onClick={async () => { for (const i of g) await dismiss(i); }}>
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
              {(open ? g : [g[0]]).map(renderCard)}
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

function SnoozeMenu({ onPick }: { onPick: (until: Date) => void }) {
  const [open, setOpen] = useState(false);
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <Button size="sm">
          <Clock className="h-3.5 w-3.5" aria-hidden="true" />
          Snooze
        </Button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content sideOffset={6} align="start" className="z-50 flex flex-col rounded-lg border border-line bg-bg-soft p-1 text-sm shadow-xl">
          {SNOOZE_PRESETS.map((p) => (
            <button
              key={p.label}
              type="button"
              className="rounded px-3 py-1.5 text-left hover:bg-bg-card"
              onClick={() => {
                onPick(p.until(new Date()));
                setOpen(false);
              }}
            >
              {p.label}
            </button>
          ))}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

const HOURS = Array.from({ length: 15 }, (_, i) => i + 7);

function ScheduleBlockButton({ item, onSchedule }: { item: TriageQueueItem; onSchedule: (date: string, hour: number) => void }) {
  const [open, setOpen] = useState(false);
  const [slot, setSlot] = useState(() => suggestMeetingSlot(item));
  const meeting = useMemo(() => looksLikeMeeting(item), [item]);
  return (
    <Popover.Root
      open={open}
      onOpenChange={(o) => {
        if (o) setSlot(suggestMeetingSlot(item));
        setOpen(o);
      }}
    >
      <Popover.Trigger asChild>
        <Button
          size="sm"
          variant={meeting ? 'primary' : 'secondary'}
          title={meeting ? 'This looks like a meeting - block time for it' : 'Block time for this in the planner'}
        >
          Schedule
        </Button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content sideOffset={6} align="start" className="z-50 flex w-64 flex-col gap-2 rounded-lg border border-line bg-bg-soft p-3 text-sm shadow-xl">
          <div className="font-medium">Schedule a time block</div>
          <label className="text-xs text-text-dim">Date</label>
          <DatePicker value={slot.date} clearable={false} onChange={(d) => d && setSlot((s) => ({ ...s, date: d }))} />
          <label className="text-xs text-text-dim">Hour</label>
          <SelectField
            value={String(slot.hour)}
            onValueChange={(v) => setSlot((s) => ({ ...s, hour: Number(v) }))}
            options={(HOURS.includes(slot.hour) ? HOURS : [slot.hour, ...HOURS]).map((h) => ({ value: String(h), label: `${h}:00` }))}
            ariaLabel="Hour"
          />
          <Button
            size="sm"
            variant="primary"
            onClick={() => {
              onSchedule(slot.date, slot.hour);
              setOpen(false);
            }}
          >
            Schedule
          </Button>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
