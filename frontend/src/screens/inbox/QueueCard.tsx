import * as Popover from '@radix-ui/react-popover';
import { BellOff, Clock, Star } from 'lucide-react';
import { useId, useMemo, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, TriageQueueItem } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { DatePicker } from '../../components/ui/DatePicker';
import { PopoverPanel } from '../../components/ui/PopoverPanel';
import { SelectField } from '../../components/ui/SelectField';
import { SNOOZE_PRESETS, confidencePct, confidenceTone, looksLikeMeeting, snooze, suggestMeetingSlot, type SenderState } from './inboxModel';
import { NotificationHeader, ProjectChip, PromoteForm } from './parts';
import type { useQueueActions } from './triageQueueHooks';

const TONE = { high: 'bg-prio-p3/15 text-prio-p3', mid: 'bg-prio-p2/15 text-prio-p2', low: 'bg-prio-p1/15 text-prio-p1' };

export interface QueueCardProps {
  i: TriageQueueItem;
  sender: SenderState | undefined;
  activeProjects: Project[];
  focused: boolean;
  isSelected: boolean;
  /** Whether its promote form is open. */
  editing: boolean;
  actions: ReturnType<typeof useQueueActions>;
  onFocus: () => void;
  onToggleSelect: () => void;
  onSender: (state: SenderState) => void;
  onEdit: () => void;
  onCloseEditing: () => void;
}

/** A queue item with the AI's suggestion and what can be done with it. */
export function QueueCard({ i, sender, activeProjects, focused, isSelected, editing, actions, onFocus, onToggleSelect, onSender, onEdit, onCloseEditing }: QueueCardProps) {
  const project = activeProjects.find((p) => p.id === i.suggested_project_id);
  const pct = confidencePct(i.confidence);
  return (
    <article
      key={i.notif_key}
      data-testid="queue-card"
      data-focused={focused || undefined}
      onClick={onFocus}
      className={cn(
        'group relative rounded-xl border bg-bg-soft p-3',
        isSelected ? 'border-accent bg-accent/10' : sender === 'vip' ? 'border-prio-p2' : 'border-line',
        focused && 'ring-2 ring-accent',
      )}
    >
      <button
        type="button"
        aria-label={isSelected ? 'Deselect' : 'Select'}
        aria-pressed={isSelected}
        onClick={onToggleSelect}
        className={cn('absolute left-1 top-1 h-4 w-4 rounded border border-line', isSelected ? 'bg-accent' : 'opacity-50 group-hover:opacity-100')}
      />
      <div className="flex items-start justify-between gap-2">
        <NotificationHeader appName={i.source_app_name} deliveredAt={i.delivered_at} star={sender === 'vip'} />
        <div className="flex gap-1">
          <Button size="sm" iconOnly variant="ghost" title={sender === 'vip' ? 'Remove VIP' : 'Mark sender as VIP'} onClick={() => onSender('vip')}>
            <Star className={cn('h-3.5 w-3.5', sender === 'vip' && 'fill-current text-prio-p2')} aria-hidden="true" />
          </Button>
          <Button size="sm" iconOnly variant="ghost" title={sender === 'muted' ? 'Unmute sender' : 'Mute sender (auto-dismiss)'} onClick={() => onSender('muted')}>
            <BellOff className="h-3.5 w-3.5" aria-hidden="true" />
          </Button>
        </div>
      </div>
      <div className="mt-2 truncate text-sm font-medium" dir="auto">{i.notif_title}</div>
      {i.notif_body && <div className="line-clamp-2 text-xs text-text-dim" dir="auto">{i.notif_body}</div>}
      <div className="mt-2 flex flex-wrap items-center gap-1 rounded-lg bg-bg-card/60 p-2 text-xs">
        <span className="text-text-faint">AI suggests:</span>
        <ProjectChip project={project} />
        {pct !== null && <span className={cn('rounded-full px-1.5', TONE[confidenceTone(pct)])}>{pct}%</span>}
        <button type="button" className="text-text-faint underline" title="AI got this wrong - record feedback" onClick={() => actions.markWrong(i)}>
          Wrong
        </button>
        {i.suggested_title && <span>→ <bdi>{i.suggested_title}</bdi></span>}
        {i.reason && <i className="w-full text-text-dim" dir="auto">{i.reason}</i>}
      </div>
      {editing ? (
        <PromoteForm
          defaultTitle={i.suggested_title?.trim() || i.notif_title}
          defaultProjectId={actions.projectFor(i)}
          projects={activeProjects}
          submitLabel="Promote"
          onSubmit={(title, projectId) => actions.promoteEdited(i, title, projectId, onCloseEditing)}
          onCancel={onCloseEditing}
        />
      ) : (
        <div className="mt-2 flex flex-wrap gap-2">
          <Button size="sm" variant="primary" onClick={() => void actions.promote(i)}>
            Promote to task
          </Button>
          <Button size="sm" onClick={onEdit}>
            Edit
          </Button>
          <Button size="sm" title="Use AI to split this into multiple tasks" disabled={actions.splitting === i.notif_key} onClick={() => void actions.split(i)}>
            {actions.splitting === i.notif_key ? 'Splitting…' : 'Split'}
          </Button>
          <SnoozeMenu onPick={(until) => snooze(i.notif_key, until)} />
          <ScheduleBlockButton item={i} onSchedule={(date, hour) => void actions.schedule(i, date, hour)} />
          <Button size="sm" variant="ghost" onClick={() => void actions.dismiss(i)}>
            Dismiss
          </Button>
        </div>
      )}
    </article>
  );
}

export function SnoozeMenu({ onPick }: { onPick: (until: Date) => void }) {
  const [open, setOpen] = useState(false);
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <Button size="sm">
          <Clock className="h-3.5 w-3.5" aria-hidden="true" />
          Snooze
        </Button>
      </Popover.Trigger>
      <PopoverPanel sideOffset={6} align="start" inset="menu" label="Snooze" className="flex flex-col">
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
      </PopoverPanel>
    </Popover.Root>
  );
}

const HOURS = Array.from({ length: 15 }, (_, i) => i + 7);

export function ScheduleBlockButton({ item, onSchedule }: { item: TriageQueueItem; onSchedule: (date: string, hour: number) => void }) {
  const [open, setOpen] = useState(false);
  const [slot, setSlot] = useState(() => suggestMeetingSlot(item));
  const meeting = useMemo(() => looksLikeMeeting(item), [item]);
  const headingId = useId();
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
      <PopoverPanel sideOffset={6} align="start" labelledBy={headingId} className="flex w-64 flex-col gap-2">
        <div id={headingId} className="font-medium">
          Schedule a time block
        </div>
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
      </PopoverPanel>
    </Popover.Root>
  );
}
