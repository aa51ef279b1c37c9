import { Copy, ExternalLink, Eye, EyeOff, Pencil, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../../api/client';
import { errorMessage } from '../../../api/bridge';
import { createLogger } from '../../../api/logger';
import type { VaultEntry } from '../../../api/types';
import { ignored } from '../../../api/ignored';
import { Button } from '../../../components/ui/Button';
import { ConfirmDialog } from '../../../components/ui/ConfirmDialog';
import { StoredText } from '../../../components/ui/StoredText';
import { controlsShown, isolate } from '../../../lib/bidi';
import { copySecret } from '../clipboard';
import { platformInitials } from '../vaultModel';

const log = createLogger('keychain');

function Flash({ text }: { text: string | null }) {
  return text ? <span className="text-xs text-accent">{text}</span> : null;
}

function useFlash(): [string | null, (text: string) => void] {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = useCallback((t: string) => {
    setText(t);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setText(null), 1500);
  }, []);
  return [text, flash];
}

export function VaultEntryCard({ entry, onEdit, onChanged }: { entry: VaultEntry; onEdit: () => void; onChanged: () => void }) {
  const [revealed, setRevealed] = useState<string | null>(null);
  const [flash, setFlash] = useFlash();
  const [confirmDelete, setConfirmDelete] = useState(false);

  const copyPlain = (value: string, message: string) => {
    navigator.clipboard.writeText(value).then(() => setFlash(message), ignored('keychain', 'nothing is copied'));
  };
  const toggleReveal = async () => {
    if (revealed !== null) return setRevealed(null);
    try {
      const secret = await api.vaultRevealEntry(entry.id);
      setRevealed(secret.password ?? '');
    } catch (e) {
      log.error('reveal failed', errorMessage(e));
    }
  };
  const copyPassword = async () => {
    try {
      const secret = await api.vaultRevealEntry(entry.id);
      if (secret.password) {
        await copySecret(secret.password);
        setFlash('Password copied');
      }
    } catch (e) {
      log.error('copy password failed', errorMessage(e));
    }
  };
  const remove = async () => {
    setConfirmDelete(false);
    try {
      await api.vaultDeleteEntry(entry.id);
      onChanged();
    } catch (e) {
      window.alert(errorMessage(e));
    }
  };

  return (
    <div className="flex flex-col gap-2 rounded-xl border border-line bg-bg-soft p-3" data-entry={entry.platform}>
      <div className="flex items-center gap-3">
        <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-accent/15 text-xs font-semibold text-accent" dir="auto">
          {platformInitials(entry.platform)}
        </span>
        <div className="min-w-0 flex-1">
          {/* Long names wrap rather than being cut, as at large text sizes. */}
          <p className="flex flex-wrap items-center gap-x-1 text-sm font-medium">
            <StoredText text={entry.platform} className="min-w-0 max-w-full break-words" />
            {entry.label && (
              <span className="flex min-w-0 max-w-full gap-1 text-text-dim">
                <span>·</span>
                <StoredText text={entry.label} className="min-w-0 break-words" />
              </span>
            )}
            {entry.url && (
              <a href={entry.url} target="_blank" rel="noreferrer" title={isolate(controlsShown(entry.url))} className="shrink-0 text-text-faint hover:text-text">
                <ExternalLink className="h-3.5 w-3.5" aria-hidden="true" />
              </a>
            )}
          </p>
          <div className="flex flex-wrap items-center gap-2 text-xs text-text-dim">
            {entry.username && (
              <button type="button" className="max-w-full break-words text-start hover:text-text" onClick={() => copyPlain(entry.username ?? '', 'Username copied')}>
                <StoredText text={entry.username} />
              </button>
            )}
            {entry.email && (
              <button type="button" className="max-w-full break-words text-start hover:text-text" onClick={() => copyPlain(entry.email ?? '', 'Email copied')}>
                <StoredText text={entry.email} />
              </button>
            )}
            <Flash text={flash} />
          </div>
        </div>
        {entry.has_password && (
          <>
            <Button size="sm" variant="ghost" iconOnly title={revealed !== null ? 'Hide password' : 'Reveal password'} onClick={() => void toggleReveal()}>
              {revealed !== null ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
            </Button>
            <Button size="sm" variant="ghost" iconOnly title="Copy password" onClick={() => void copyPassword()}>
              <Copy className="h-4 w-4" />
            </Button>
          </>
        )}
        <Button size="sm" variant="ghost" onClick={onEdit}>
          <Pencil className="h-3.5 w-3.5" aria-hidden="true" />
          Edit
        </Button>
        <Button size="sm" variant="danger" iconOnly title="Delete" onClick={() => setConfirmDelete(true)}>
          <Trash2 className="h-4 w-4" />
        </Button>
      </div>
      {revealed !== null && (
        <pre className="rounded-lg bg-bg-card px-3 py-2 font-mono text-sm" data-revealed="">
          {revealed === '' ? '(empty)' : <StoredText text={revealed} />}
        </pre>
      )}
      <ConfirmDialog
        open={confirmDelete}
        title={`Delete credential for ${isolate(controlsShown(entry.platform))}?`}
        description="The entry and its secrets are removed from the vault."
        onConfirm={() => void remove()}
        onCancel={() => setConfirmDelete(false)}
      />
    </div>
  );
}
