import { api } from '../api/client';
import type { Task } from '../api/types';
import { ignored } from '../api/ignored';
import { enterCompactMode } from './compactMode';

// The main window's keyboard: global keys work everywhere (also while typing); hover keys act
// on the task row under the pointer (or the one the keyboard is on) and stay quiet in fields.

export type GlobalKeyAction = 'palette' | 'copilot' | 'search' | 'zoom-in' | 'zoom-out' | 'zoom-reset';

export function globalKeyAction(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>): GlobalKeyAction | null {
  if (!(e.ctrlKey || e.metaKey)) return null;
  const key = e.key.toLowerCase();
  // Ctrl+= and Ctrl++ (Shift+= on many layouts), Ctrl+- and Ctrl+0, as in other programs.
  if (key === '=' || key === '+') return 'zoom-in';
  if (key === '-') return 'zoom-out';
  if (key === '0' && !e.shiftKey) return 'zoom-reset';
  if (e.shiftKey) return key === 'p' ? 'palette' : null;
  if (key === 'k') return 'copilot';
  if (key === 'f') return 'search';
  return null;
}

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable;
}

export interface HoverKeyDeps {
  hoveredTaskId: string | null;
  tasks: Task[];
  update: (id: string, patch: { scheduled_for_date: null }) => Promise<unknown>;
  /** Asks before the task is deleted (Delete or Backspace). */
  askDelete: (task: Task) => void;
  /** Starts a count-up Jolt on the task; absent while the window has no timer. */
  startJolt?: (task: Task) => Promise<unknown>;
}

/**
 * The task of the row or card the keyboard is on: the row keys act on it as on the row under the
 * pointer. A focus left by a click does not count; the pointer's row does then.
 */
export function keyboardTaskId(target: EventTarget | null): string | null {
  if (!(target instanceof HTMLElement)) return null;
  const row = target.closest<HTMLElement>('[data-task-id]');
  if (!row) return null;
  try {
    if (!target.matches(':focus-visible')) return null;
  } catch {
    // A document without the selector: the focus counts.
  }
  return row.dataset.taskId ?? null;
}

/** Runs the hover key for `e`; answers whether it acted (the caller then cancels the default). */
export function handleHoverKey(e: KeyboardEvent, deps: HoverKeyDeps): boolean {
  if (isTypingTarget(e.target) || e.metaKey || e.ctrlKey || e.altKey) return false;
  const id = keyboardTaskId(e.target) ?? deps.hoveredTaskId;
  const task = deps.tasks.find((t) => t.id === id);
  if (!task) return false;
  const ignore = (p: Promise<unknown>) => {
    p.catch(ignored('keys', 'the hovered task stays as it was'));
  };
  switch (e.key.toLowerCase()) {
    case 't':
      if (!deps.startJolt) return false;
      ignore(deps.startJolt(task));
      ignore(enterCompactMode());
      return true;
    case 's':
      ignore(deps.update(task.id, { scheduled_for_date: null }));
      return true;
    case 'd':
      ignore(api.duplicateTask(task.id));
      return true;
    case 'delete':
    case 'backspace':
      deps.askDelete(task);
      return true;
    case 'p':
      ignore(api.pinTask(task.id, task.pinned !== 1));
      return true;
    default:
      return false;
  }
}
