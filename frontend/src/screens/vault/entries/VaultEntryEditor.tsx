import { Eye, EyeOff, X } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { api } from '../../../api/client';
import { errorMessage } from '../../../api/bridge';
import { mergeClassNames as cn } from '../../../api/classNames';
import { createLogger } from '../../../api/logger';
import type { VaultEntry } from '../../../api/types';
import { Button } from '../../../components/ui/Button';
import { Modal } from '../../../components/ui/Dialog';
import { DialogFooter } from '../../../components/ui/DialogFooter';
import { StoredText } from '../../../components/ui/StoredText';
import { holdsControls } from '../../../lib/bidi';
import { formOf, inputOf, patchOf, type EditorForm } from '../vaultModel';
import { FieldLabel } from '../vaultParts';

const log = createLogger('keychain');

const INPUT = 'h-9 w-full rounded-lg bg-bg-card px-3 text-sm text-text outline-none focus:ring-2 focus:ring-accent/50';

/**
 * Under a field whose text holds bidi controls: the text as it is stored, each control shown, since
 * the field itself obeys them ("Invoice_" + U+202E + "fdp.exe" reads "Invoice_exe.pdf" there).
 */
function ControlsShown({ id, text }: { id: string; text: string }) {
  if (!holdsControls(text)) return null;
  return (
    <span id={id} className="block whitespace-pre-wrap break-words text-xs text-text-dim" data-testid="controls-shown">
      Holds hidden direction characters; as stored: <StoredText text={text} className="text-text" />
    </span>
  );
}

export function VaultEntryEditor({ entry, onClose, onSaved }: { entry: VaultEntry | null; onClose: () => void; onSaved: () => void }) {
  const original = useRef(formOf(entry));
  const [form, setForm] = useState<EditorForm>(original.current);
  // What the stored secrets read as; null until revealed (or when the reveal failed).
  const [revealed, setRevealed] = useState<{ password: string; notes: string } | null>(null);
  const [showPassword, setShowPassword] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!entry) return;
    let live = true;
    api.vaultRevealEntry(entry.id).then(
      (secret) => {
        if (!live) return;
        const loaded = { password: secret.password ?? '', notes: secret.notes ?? '' };
        setRevealed(loaded);
        setForm((f) => ({ ...f, ...loaded }));
      },
      (e) => log.error('load existing secret failed', errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [entry]);

  const noteId = useId();
  const field = (key: keyof EditorForm) => ({
    value: form[key],
    // The password's field shows its text only on demand, so nothing is written under it.
    'aria-describedby': key !== 'password' && holdsControls(form[key]) ? `${noteId}-${key}` : undefined,
    onChange: (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value })),
  });

  const save = async () => {
    if (form.platform.trim() === '') return setError('Platform required');
    setSaving(true);
    setError(null);
    try {
      if (entry) await api.vaultUpdateEntry(entry.id, patchOf(original.current, form, revealed));
      else await api.vaultCreateEntry(inputOf(form));
      onSaved();
    } catch (e) {
      log.error('save vault entry failed', errorMessage(e));
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal open onOpenChange={(o) => !o && onClose()} title={entry ? 'Edit credential' : 'New credential'} className="w-[480px]">
      <button type="button" aria-label="Close" className="absolute right-4 top-4 text-text-faint hover:text-text" onClick={onClose}>
        <X className="h-4 w-4" />
      </button>
      <div className="flex flex-col gap-3">
        <label className="flex flex-col gap-1">
          <FieldLabel label="Platform" required />
          <input dir="auto" autoFocus aria-label="Platform" className={INPUT} placeholder="e.g. GitHub, Slack, AWS" {...field('platform')} />
          <ControlsShown id={`${noteId}-platform`} text={form.platform} />
        </label>
        <label className="flex flex-col gap-1">
          <FieldLabel label="Label (optional)" />
          <input dir="auto" aria-label="Label" className={INPUT} placeholder="Personal / Work / Production" {...field('label')} />
          <ControlsShown id={`${noteId}-label`} text={form.label} />
        </label>
        <label className="flex flex-col gap-1">
          <FieldLabel label="URL" />
          <input dir="auto" aria-label="URL" className={INPUT} placeholder="https://…" {...field('url')} />
          <ControlsShown id={`${noteId}-url`} text={form.url} />
        </label>
        <div className="grid grid-cols-2 gap-3">
          <label className="flex flex-col gap-1">
            <FieldLabel label="Username" />
            <input dir="auto" aria-label="Username" className={INPUT} {...field('username')} />
            <ControlsShown id={`${noteId}-username`} text={form.username} />
          </label>
          <label className="flex flex-col gap-1">
            <FieldLabel label="Email" />
            <input dir="auto" aria-label="Email" className={INPUT} {...field('email')} />
            <ControlsShown id={`${noteId}-email`} text={form.email} />
          </label>
        </div>
        <label className="flex flex-col gap-1">
          <FieldLabel label="Password" />
          <span className="flex gap-2">
            <input
              aria-label="Password"
              type={showPassword ? 'text' : 'password'}
              dir="auto"
              autoComplete="off"
              className={cn(INPUT, 'font-mono')}
              {...field('password')}
            />
            <Button size="md" variant="ghost" iconOnly title={showPassword ? 'Hide' : 'Show'} onClick={() => setShowPassword((s) => !s)}>
              {showPassword ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
            </Button>
          </span>
        </label>
        <label className="flex flex-col gap-1">
          <FieldLabel label="Notes" />
          <textarea dir="auto" aria-label="Notes" rows={3} className="resize-y rounded-lg bg-bg-card px-3 py-2 text-sm text-text outline-none focus:ring-2 focus:ring-accent/50" {...field('notes')} />
          <ControlsShown id={`${noteId}-notes`} text={form.notes} />
        </label>
        {error && <p className="text-sm text-prio-p1" role="alert">{error}</p>}
      </div>
      <DialogFooter>
        <Button variant="ghost" onClick={onClose}>
          Cancel
        </Button>
        <Button variant="primary" disabled={saving} onClick={() => void save()}>
          {saving ? 'Saving…' : 'Save'}
        </Button>
      </DialogFooter>
    </Modal>
  );
}
