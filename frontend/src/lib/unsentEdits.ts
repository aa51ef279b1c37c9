// What the user typed and the page has not sent yet, kept outside the page as it is typed (in the
// window's local storage, which the engine keeps apart from the page's process). When the page's
// web process ends, the shell loads the page again, and the page sends what was kept, as a quit
// would have sent it; a quick capture's line waits for the dialog's next opening.
import { api } from '../api/client';
import { createLogger } from '../api/logger';
import type { TaskPatch } from '../api/types';

const log = createLogger('unsent');
const STORAGE_KEY = 'unsent.edits';

export type UnsentEdit =
  | { kind: 'note'; id: string; title: string; content: string }
  | { kind: 'task'; id: string; patch: TaskPatch }
  | { kind: 'quick_add'; text: string };

function readAll(): Record<string, UnsentEdit> {
  try {
    const kept = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? '{}');
    return kept && typeof kept === 'object' && !Array.isArray(kept) ? kept : {};
  } catch {
    return {};
  }
}

function writeAll(all: Record<string, UnsentEdit>): void {
  try {
    if (Object.keys(all).length === 0) localStorage.removeItem(STORAGE_KEY);
    else localStorage.setItem(STORAGE_KEY, JSON.stringify(all));
  } catch (e) {
    log.warn('the unsent edits could not be kept', e);
  }
}

const keyOf = (edit: UnsentEdit) => (edit.kind === 'quick_add' ? 'quick_add' : `${edit.kind}:${edit.id}`);

/** Keeps `edit` in place of the one kept for the same record. */
export function keepUnsent(edit: UnsentEdit): void {
  const all = readAll();
  all[keyOf(edit)] = edit;
  writeAll(all);
}

/** Forgets what was kept for one record, once it is saved or let go; `only` keeps a newer one. */
export function dropUnsent(kind: UnsentEdit['kind'], id = '', only?: (kept: UnsentEdit) => boolean): void {
  const all = readAll();
  const key = kind === 'quick_add' ? 'quick_add' : `${kind}:${id}`;
  if (!(key in all) || (only && !only(all[key]))) return;
  delete all[key];
  writeAll(all);
}

/** The quick capture line kept from a page that went away, if any. */
export function unsentQuickAdd(): string {
  const kept = readAll().quick_add;
  return kept?.kind === 'quick_add' ? kept.text : '';
}

/**
 * Sends the notes' and the tasks' edits kept by a page that went away before it sent them; each
 * is forgotten once it is saved, or refused (a record deleted meanwhile), and kept on any other
 * failure for the next start.
 */
export async function sendUnsent(): Promise<void> {
  const kept = Object.values(readAll()).filter((e) => e.kind !== 'quick_add');
  if (kept.length === 0) return;
  log.info('sending the edits a page left unsent', { count: kept.length });
  await Promise.all(
    kept.map(async (edit) => {
      try {
        if (edit.kind === 'note') await api.updateNote(edit.id, { title: edit.title, content: edit.content });
        else if (edit.kind === 'task') await api.updateTask(edit.id, edit.patch);
        dropUnsent(edit.kind, edit.id, (now) => JSON.stringify(now) === JSON.stringify(edit));
      } catch (e) {
        const refused = typeof e === 'object' && e !== null && ['not_found', 'bad_input'].includes((e as { kind?: string }).kind ?? '');
        log.warn(refused ? 'an unsent edit was refused; it is let go' : 'an unsent edit could not be sent; kept for the next start', { edit, e });
        if (refused) dropUnsent(edit.kind, edit.id);
      }
    }),
  );
}
