import { Loader2, Plus, Sparkles } from 'lucide-react';
import { useLayoutEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Task } from '../../api/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { pushToast } from '../../stores/toastStore';
import { useTasksStore } from '../../stores/tasksStore';
import { Button } from '../ui/Button';
import { ColorDot } from '../ui/ColorDot';
import { useRovingGroup } from '../ui/rovingList';

const MIN_NOTES_HEIGHT = 96;
const MAX_NOTES_HEIGHT = 480;

/** A notes box that grows with its text, between 96 and 480 pixels. */
export function AutoGrowNotes({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(MAX_NOTES_HEIGHT, Math.max(MIN_NOTES_HEIGHT, el.scrollHeight))}px`;
  }, [value]);
  return (
    <textarea
      ref={ref}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      placeholder="Add notes…"
      aria-label="Notes"
      dir="auto"
      className="w-full resize-none rounded-lg bg-bg-card px-3 py-2 text-sm leading-relaxed text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
      style={{ minHeight: MIN_NOTES_HEIGHT, maxHeight: MAX_NOTES_HEIGHT }}
    />
  );
}

/**
 * Asks the AI for sub-task titles and creates them under the task. It works from the task it
 * is given (the drawer passes its edited copy), so unsaved edits are used and kept.
 */
export function BreakDownButton({ task }: { task: Task }) {
  const [busy, setBusy] = useState(false);
  const run = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const titles = await api.aiBreakDownTask(task.title, task.notes);
      const store = useTasksStore.getState();
      for (const title of titles) {
        await store.create({
          project_id: task.project_id,
          title,
          parent_task_id: task.id,
          scheduled_for_date: task.scheduled_for_date,
        });
      }
      await store.loadChildren(task.id);
      pushToast(`Added ${titles.length} subtask${titles.length === 1 ? '' : 's'}`);
    } catch (e) {
      pushToast('AI break-down failed', errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button size="sm" variant="ghost" title="Ask AI to propose subtasks" disabled={busy} onClick={run}>
      {busy ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />}
      {busy ? 'Thinking…' : 'Break this down'}
    </Button>
  );
}

/** Creates a sub-task in its parent's project and day, then reads the parent's sub-tasks again. */
export async function addSubtask(parent: Task, title: string): Promise<void> {
  const store = useTasksStore.getState();
  await store.create({
    project_id: parent.project_id,
    title,
    parent_task_id: parent.id,
    scheduled_for_date: parent.scheduled_for_date,
  });
  await store.loadChildren(parent.id);
}

/** The dashed adder under an expanded task in a list. */
export function AddSubtaskInput({ parent }: { parent: Task }) {
  const [text, setText] = useState('');
  const add = async () => {
    const title = text.trim();
    if (!title) return;
    await addSubtask(parent, title);
    setText('');
  };
  return (
    // A row of the list it closes: the arrows reach it, Tab passes it by.
    <label role="listitem" data-row="" className="flex h-9 items-center gap-2 rounded-lg border border-dashed border-line px-2.5 text-sm text-text-faint focus-within:border-accent">
      <Plus className="h-3.5 w-3.5 shrink-0" aria-hidden="true" />
      <input
        tabIndex={-1}
        data-row-focus=""
        dir="auto"
        aria-label={`Add a sub-task to ${parent.title}`}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            add().catch((err) => pushToast('Add subtask failed', errorMessage(err)));
          }
        }}
        placeholder="Add subtask…"
        className="h-full min-w-0 flex-1 bg-transparent text-text outline-none placeholder:text-text-faint"
      />
    </label>
  );
}

/** Pills to pick one project or "All". */
export function ProjectChipPicker({
  value,
  onChange,
  size = 'sm',
}: {
  value: string | null;
  onChange: (projectId: string | null) => void;
  size?: 'sm' | 'xs';
}) {
  const projects = useProjectsStore((s) => s.projects);
  const group = useRovingGroup<HTMLDivElement>();
  const chip = (selected: boolean) =>
    cn(
      'flex shrink-0 items-center gap-1.5 whitespace-nowrap rounded-full transition-colors',
      size === 'xs' ? 'h-6 px-2 text-[11px]' : 'h-7 px-3 text-xs',
      selected ? 'bg-accent text-on-accent' : 'bg-bg-soft text-text-dim hover:bg-bg-card hover:text-text',
    );
  return (
    // One row that scrolls sideways: with many projects or large text, wrapped chips would push the tasks off the first screen.
    <div {...group} className="flex gap-1.5 overflow-x-auto overflow-y-hidden pb-1" role="group" aria-label="Filter by project">
      <button type="button" className={chip(value === null)} aria-pressed={value === null} onClick={() => onChange(null)}>
        All
      </button>
      {projects.map((p) => (
        <button key={p.id} type="button" className={chip(value === p.id)} aria-pressed={value === p.id} onClick={() => onChange(p.id)}>
          <ColorDot color={p.color} size={6} />
          <span dir="auto">{p.name}</span>
        </button>
      ))}
    </div>
  );
}
