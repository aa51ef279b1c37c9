// The vault screens' pure rules: PIN typing, search, and the editor's outgoing records.
import type { VaultEntry, VaultEntryInput, VaultEntryPatch } from '../../api/types';
import { withoutControls } from '../../lib/bidi';

/** Typed PIN text: digits only, cut to the PIN's length. */
export function cleanPin(text: string, length: number): string {
  return text.replace(/\D/g, '').slice(0, length);
}

/** The badge of an entry: the first two characters of its platform, upper-cased, without its bidi controls. */
export function platformInitials(platform: string): string {
  return Array.from(withoutControls(platform).trim())
    .slice(0, 2)
    .join('')
    .toUpperCase();
}

export function matchesSearch(entry: VaultEntry, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (q === '') return true;
  return [entry.platform, entry.label, entry.username, entry.email, entry.url].some((v) =>
    (v ?? '').toLowerCase().includes(q),
  );
}

export interface EditorForm {
  platform: string;
  label: string;
  url: string;
  username: string;
  email: string;
  password: string;
  notes: string;
}

export function formOf(entry: VaultEntry | null): EditorForm {
  return {
    platform: entry?.platform ?? '',
    label: entry?.label ?? '',
    url: entry?.url ?? '',
    username: entry?.username ?? '',
    email: entry?.email ?? '',
    password: '',
    notes: '',
  };
}

const trimmedOrNull = (s: string): string | null => (s.trim() === '' ? null : s.trim());

export function inputOf(form: EditorForm): VaultEntryInput {
  return {
    platform: form.platform.trim(),
    label: trimmedOrNull(form.label),
    url: trimmedOrNull(form.url),
    username: trimmedOrNull(form.username),
    email: trimmedOrNull(form.email),
    password: form.password === '' ? null : form.password,
    notes: form.notes === '' ? null : form.notes,
  };
}

/**
 * Only the members the user changed. The secrets are sent when they differ from what was
 * revealed; when the reveal failed they are sent only once the user typed something, so a
 * failed reveal never blanks a stored password.
 */
export function patchOf(
  original: EditorForm,
  form: EditorForm,
  revealed: { password: string; notes: string } | null,
): VaultEntryPatch {
  const patch: VaultEntryPatch = {};
  const plain = ['platform', 'label', 'url', 'username', 'email'] as const;
  for (const key of plain) {
    const before = key === 'platform' ? original.platform.trim() : trimmedOrNull(original[key]);
    const after = key === 'platform' ? form.platform.trim() : trimmedOrNull(form[key]);
    if (before !== after) patch[key] = after;
  }
  for (const key of ['password', 'notes'] as const) {
    if (revealed ? form[key] !== revealed[key] : form[key] !== '') patch[key] = form[key];
  }
  return patch;
}
