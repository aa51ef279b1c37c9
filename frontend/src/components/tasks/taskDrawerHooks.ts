import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { ignored } from '../../api/ignored';
import type { Task, TaskPatch } from '../../api/types';
import { requestOpenNote } from '../../lib/nav';
import { dropUnsent, keepUnsent } from '../../lib/unsentEdits';
import { pushToast, useToastStore } from '../../stores/toastStore';
import { useTasksStore } from '../../stores/tasksStore';

export interface Draft {
  title: string;
  project_id: string;
  priority: number;
  estimate: string;
  scheduled_for_date: string | null;
  deadline_at: string | null;
  notes: string;
}

export const draftOf = (t: Task): Draft => ({
  title: t.title,
  project_id: t.project_id,
  priority: t.priority,
  estimate: t.estimated_minutes === null ? '' : String(t.estimated_minutes),
  scheduled_for_date: t.scheduled_for_date,
  deadline_at: t.deadline_at,
  notes: t.notes ?? '',
});

/** The estimate field as minutes: null when empty, undefined when it is not a whole number ≥ 0. */
export function parseEstimate(text: string): number | null | undefined {
  const t = text.trim();
  if (t === '') return null;
  if (!/^\d+$/.test(t)) return undefined;
  const n = Number(t);
  return Number.isSafeInteger(n) ? n : undefined;
}

/** Stored instants carry "+00:00" and no empty fraction. */
export function storedInstant(iso: string | null): string | null {
  if (!iso) return null;
  return iso.replace(/\.000Z$/, 'Z').replace(/Z$/, '+00:00');
}

/**
 * The patch Save sends. Emptied notes are sent as an empty text so that they are really
 * cleared (null would keep the stored ones); notes that were never there stay null.
 */
export function savePatch(original: Task, d: Draft, estimate: number | null): TaskPatch {
  return {
    title: d.title,
    notes: d.notes !== '' ? d.notes : original.notes ? '' : null,
    project_id: d.project_id,
    estimated_minutes: estimate,
    priority: d.priority,
    deadline_at: storedInstant(d.deadline_at),
    scheduled_for_date: d.scheduled_for_date,
  };
}

const sameDraft = (a: Draft, b: Draft) => (Object.keys(a) as (keyof Draft)[]).every((k) => a[k] === b[k]);

/**
 * The drawer's edits of a task: a different record of it (say after a reload) replaces the
 * fields that were not edited. `commit` answers true when there was nothing to save (unless
 * `always`) or the save went through; otherwise the reason is in `error` and the edits stay.
 */
export function useTaskDraft(task: Task) {
  const [draft, setDraft] = useState<Draft>(() => draftOf(task));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const base = useRef(task);
  useEffect(() => {
    const before = draftOf(base.current);
    const after = draftOf(task);
    base.current = task;
    setDraft((d) => {
      const merged = { ...after };
      for (const k of Object.keys(d) as (keyof Draft)[]) if (d[k] !== before[k]) (merged as Record<string, unknown>)[k] = d[k];
      return merged;
    });
  }, [task]);

  const set = <K extends keyof Draft>(key: K, value: Draft[K]) => setDraft((d) => ({ ...d, [key]: value }));
  const estimate = parseEstimate(draft.estimate);
  // Kept as typed: a page that goes away with the drawer open sends the edits when it loads again.
  // While a field cannot be saved (no title, a bad estimate) the last edits that could stay kept.
  const edited = !sameDraft(draft, draftOf(base.current));
  const unsentText = edited && draft.title.trim() !== '' && estimate !== undefined ? JSON.stringify(savePatch(base.current, draft, estimate)) : null;
  useEffect(() => {
    if (unsentText) keepUnsent({ kind: 'task', id: task.id, patch: JSON.parse(unsentText) as TaskPatch });
    else if (!edited) dropUnsent('task', task.id);
  }, [task.id, unsentText, edited]);
  /** The edits are let go (Cancel): nothing is left to send. */
  const discard = () => dropUnsent('task', task.id);
  const commit = async (always = false): Promise<boolean> => {
    if (!always && sameDraft(draft, draftOf(base.current))) return true;
    if (draft.title.trim() === '') {
      setError('A task needs a title.');
      return false;
    }
    if (estimate === undefined) {
      setError('Estimate must be a whole number of minutes.');
      return false;
    }
    setError(null);
    setSaving(true);
    try {
      const patch = savePatch(base.current, draft, estimate);
      await useTasksStore.getState().update(task.id, patch);
      dropUnsent('task', task.id, (kept) => kept.kind === 'task' && JSON.stringify(kept.patch) === JSON.stringify(patch));
      return true;
    } catch (e) {
      // The drawer stays open with the edits.
      setError(errorMessage(e));
      return false;
    } finally {
      setSaving(false);
    }
  };
  return { draft, set, estimate, error, saving, commit, discard };
}

/**
 * The task's sub-tasks, read as it opens and again after each change made here: a new one (typed
 * in `title`) takes the parent's project and day as the drawer holds them.
 */
export function useSubtasks(taskId: string, draft: Pick<Draft, 'project_id' | 'scheduled_for_date'>) {
  const children = useTasksStore((s) => s.childrenByParent[taskId]);
  const [title, setTitle] = useState('');
  const reload = () => useTasksStore.getState().loadChildren(taskId).catch(ignored('tasks', 'the sub-task list stays as it was'));
  useEffect(() => {
    useTasksStore.getState().loadChildren(taskId).catch(ignored('tasks', 'the sub-task list stays as it was'));
  }, [taskId]);

  const add = async () => {
    const wanted = title.trim();
    if (!wanted) return;
    try {
      await useTasksStore.getState().create({
        project_id: draft.project_id,
        title: wanted,
        parent_task_id: taskId,
        scheduled_for_date: draft.scheduled_for_date,
      });
      setTitle('');
    } catch (e) {
      pushToast('Add subtask failed', errorMessage(e));
    }
    await reload();
  };
  const complete = (id: string) => useTasksStore.getState().complete(id).catch(ignored('tasks', 'the sub-task stays open')).finally(reload);
  const remove = (id: string) => useTasksStore.getState().remove(id).catch(ignored('tasks', 'the sub-task stays')).finally(reload);
  return { children: children ?? [], title, setTitle, add, complete, remove };
}

/** Makes a note of the task's title and notes; answers whether it was made (a toast opens it). */
export async function promoteToNote(draft: Pick<Draft, 'title' | 'notes' | 'project_id'>): Promise<boolean> {
  const content = `${draft.notes}\n\n---\n> Created from task: ${draft.title}`;
  try {
    const note = await api.createNote({ project_id: draft.project_id, title: draft.title, content });
    useToastStore.getState().push({ title: 'Task promoted to note', action: { label: 'Open', onClick: () => requestOpenNote(note) } });
    return true;
  } catch (e) {
    pushToast(`Promote failed: ${errorMessage(e)}`);
    return false;
  }
}
