import { Copy, ExternalLink, Eye, EyeOff, KeyRound, Loader2, Lock, Pencil, Plus, Search, Trash2, X, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import { createLogger } from '../../api/logger';
import type { VaultEntry, VaultStatus } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { ConfirmDialog } from '../../components/ui/ConfirmDialog';
import { Modal } from '../../components/ui/Dialog';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { RowList } from '../../components/ui/RowList';
import { copySecret } from './clipboard';
import { cleanPin, formOf, inputOf, matchesSearch, patchOf, type EditorForm } from './vaultModel';
import { ignored } from '../../api/ignored';
import { DialogFooter } from '../../components/ui/DialogFooter';
import { isolate } from '../../lib/bidi';

const log = createLogger('keychain');

// A card and the space under it, before it is measured.
const ENTRY_ROW_HEIGHT = 68;
const entryKey = (entry: VaultEntry) => entry.id;

export function ScreenHeader({ icon: Icon, eyebrow, title, subtitle, right }: {
  icon: LucideIcon; eyebrow: string; title: string; subtitle: string; right?: ReactNode;
}) {
  return (
    <header className="flex items-start gap-3">
      <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-accent/15 text-accent">
        <Icon className="h-5 w-5" aria-hidden="true" />
      </span>
      <div className="min-w-0 flex-1">
        <p className="text-[11px] font-semibold uppercase tracking-wider text-text-faint">{eyebrow}</p>
        <h1 className="text-xl font-semibold">{title}</h1>
        <p className="text-sm text-text-dim">{subtitle}</p>
      </div>
      {right}
    </header>
  );
}

export function FieldLabel({ label, required }: { label: string; required?: boolean }) {
  return (
    <span className="text-xs font-medium text-text-faint">
      {label}
      {required && <span className="text-prio-p1"> *</span>}
    </span>
  );
}

export interface PinEntryProps {
  length: number;
  value: string;
  onChange: (value: string) => void;
  onSubmit?: () => void;
  autoFocus?: boolean;
  label: string;
  /** Called once a typed digit fills the last box: the next field may take the focus. */
  onFull?: () => void;
  /** The field itself, for another to hand the focus to it. */
  inputRef?: RefObject<HTMLInputElement | null>;
}

export function PinEntry({ length, value, onChange, onSubmit, autoFocus, label, onFull, inputRef }: PinEntryProps) {
  const own = useRef<HTMLInputElement>(null);
  const input = inputRef ?? own;
  // Only the field with the focus shows where the next digit goes.
  const [focused, setFocused] = useState(false);
  return (
    <div className="relative" data-pin={label} onClick={() => input.current?.focus()}>
      <input
        dir="auto"
        ref={input}
        aria-label={label}
        className="absolute inset-0 h-full w-full opacity-0"
        inputMode="tel"
        autoComplete="one-time-code"
        maxLength={length}
        autoFocus={autoFocus}
        value={value}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
        onChange={(e) => {
          const next = cleanPin(e.target.value, length);
          onChange(next);
          if (next.length === length && value.length < length) onFull?.();
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && value.length === length) onSubmit?.();
        }}
      />
      <div className="flex gap-2" aria-hidden="true">
        {Array.from({ length }, (_, i) => (
          <span
            key={i}
            className={cn(
              'flex h-12 w-10 items-center justify-center rounded-lg border bg-bg-card',
              focused && i === value.length ? 'border-accent' : 'border-line',
            )}
          >
            {i < value.length && <span className="h-2.5 w-2.5 rounded-full bg-text" />}
          </span>
        ))}
      </div>
    </div>
  );
}

function ErrorBox({ children }: { children: ReactNode }) {
  return (
    <div className="rounded-lg border border-prio-p1/40 bg-prio-p1/10 px-3 py-2 text-sm text-prio-p1" role="alert">
      {children}
    </div>
  );
}

export function VaultPinSetup({ onDone }: { onDone: () => void }) {
  const [length, setLength] = useState<4 | 6>(4);
  const [pin, setPin] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const confirmField = useRef<HTMLInputElement>(null);

  const choose = (n: 4 | 6) => {
    setLength(n);
    setPin('');
    setConfirm('');
  };
  const submit = async () => {
    if (busy) return;
    if (pin.length !== length) return setError(`Enter ${length} digits`);
    if (pin !== confirm) return setError('PINs do not match');
    setBusy(true);
    setError(null);
    try {
      await api.vaultSetupPin(pin);
      onDone();
    } catch (e) {
      log.error('setup pin failed', errorMessage(e));
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex flex-col gap-5">
      <ScreenHeader
        icon={KeyRound}
        eyebrow="Keychain"
        title="Create your PIN"
        subtitle="This PIN unlocks the vault on this device. Your credentials are encrypted with a key stored in your system keyring. Losing the PIN means re-creating the vault, not data recovery."
      />
      <div className="flex gap-2">
        {([4, 6] as const).map((n) => (
          <Button key={n} size="sm" variant={length === n ? 'primary' : 'secondary'} onClick={() => choose(n)}>
            {n} digits
          </Button>
        ))}
      </div>
      <div className="flex flex-col gap-1.5">
        <FieldLabel label="New PIN" />
        <PinEntry
          key={`new-${length}`}
          label="New PIN"
          length={length}
          value={pin}
          onChange={setPin}
          onFull={() => confirmField.current?.focus()}
          autoFocus
        />
      </div>
      <div className="flex flex-col gap-1.5">
        <FieldLabel label="Confirm PIN" />
        <PinEntry
          key={`confirm-${length}`}
          label="Confirm PIN"
          length={length}
          value={confirm}
          onChange={setConfirm}
          onSubmit={() => void submit()}
          inputRef={confirmField}
        />
      </div>
      {error && <ErrorBox>{error}</ErrorBox>}
      <div>
        <Button variant="primary" disabled={busy || pin.length !== length || confirm.length !== length} onClick={() => void submit()}>
          {busy ? 'Creating…' : 'Create vault'}
        </Button>
      </div>
    </div>
  );
}

export function VaultUnlock({ pinLength, onUnlocked }: { pinLength: number; onUnlocked: () => void }) {
  const [pin, setPin] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirmReset, setConfirmReset] = useState(false);
  const running = useRef(false);

  const submit = async (value: string) => {
    if (running.current || value.length !== pinLength) return;
    running.current = true;
    setBusy(true);
    try {
      await api.vaultUnlock(value);
      onUnlocked();
    } catch (e) {
      setError(errorMessage(e));
      setPin('');
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  const reset = async () => {
    setConfirmReset(false);
    try {
      await api.vaultReset();
      setError(null);
      setPin('');
      onUnlocked();
    } catch (e) {
      setError(`Reset failed: ${errorMessage(e)}`);
    }
  };

  return (
    <div className="flex flex-col gap-5">
      <ScreenHeader icon={Lock} eyebrow="Keychain" title="Enter your PIN" subtitle="Unlock to view and edit stored credentials." />
      <div className="flex items-center gap-3">
        <PinEntry
          label="PIN"
          length={pinLength}
          value={pin}
          autoFocus
          onChange={(v) => {
            setPin(v);
            if (v.length === pinLength) void submit(v);
          }}
          onSubmit={() => void submit(pin)}
        />
        {busy && <Loader2 className="h-5 w-5 animate-spin text-text-faint" aria-label="Unlocking" />}
      </div>
      {error && <ErrorBox>{error}</ErrorBox>}
      {error?.includes('master key missing') && (
        <div className="flex flex-col gap-2 rounded-lg border border-line bg-bg-soft p-3 text-sm">
          <p>
            The system keyring no longer has the master key for this vault. Stored entries can't be decrypted. You can
            reset the vault to start fresh - <strong>this deletes all stored credentials.</strong>
          </p>
          <div>
            <Button size="sm" variant="danger" onClick={() => setConfirmReset(true)}>
              Reset vault…
            </Button>
          </div>
        </div>
      )}
      <ConfirmDialog
        open={confirmReset}
        title="Reset vault"
        description="This will permanently delete every entry in the vault. Continue?"
        confirmLabel="Reset vault"
        onConfirm={() => void reset()}
        onCancel={() => setConfirmReset(false)}
      />
    </div>
  );
}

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
        <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-accent/15 text-xs font-semibold text-accent">
          {entry.platform.slice(0, 2).toUpperCase()}
        </span>
        <div className="min-w-0 flex-1">
          <p className="flex items-center gap-1 truncate text-sm font-medium">
            {entry.platform}
            {entry.label && <span className="text-text-dim">· {entry.label}</span>}
            {entry.url && (
              <a href={entry.url} target="_blank" rel="noreferrer" title={entry.url} className="text-text-faint hover:text-text">
                <ExternalLink className="h-3.5 w-3.5" aria-hidden="true" />
              </a>
            )}
          </p>
          <div className="flex flex-wrap items-center gap-2 text-xs text-text-dim">
            {entry.username && (
              <button type="button" className="hover:text-text" onClick={() => copyPlain(entry.username ?? '', 'Username copied')}>
                {entry.username}
              </button>
            )}
            {entry.email && (
              <button type="button" className="hover:text-text" onClick={() => copyPlain(entry.email ?? '', 'Email copied')}>
                {entry.email}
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
          {revealed === '' ? '(empty)' : revealed}
        </pre>
      )}
      <ConfirmDialog
        open={confirmDelete}
        title={`Delete credential for ${isolate(entry.platform)}?`}
        description="The entry and its secrets are removed from the vault."
        onConfirm={() => void remove()}
        onCancel={() => setConfirmDelete(false)}
      />
    </div>
  );
}

const INPUT = 'h-9 w-full rounded-lg bg-bg-card px-3 text-sm text-text outline-none focus:ring-2 focus:ring-accent/50';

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

  const field = (key: keyof EditorForm) => ({
    value: form[key],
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
        </label>
        <label className="flex flex-col gap-1">
          <FieldLabel label="Label (optional)" />
          <input dir="auto" aria-label="Label" className={INPUT} placeholder="Personal / Work / Production" {...field('label')} />
        </label>
        <label className="flex flex-col gap-1">
          <FieldLabel label="URL" />
          <input dir="auto" aria-label="URL" className={INPUT} placeholder="https://…" {...field('url')} />
        </label>
        <div className="grid grid-cols-2 gap-3">
          <label className="flex flex-col gap-1">
            <FieldLabel label="Username" />
            <input dir="auto" aria-label="Username" className={INPUT} {...field('username')} />
          </label>
          <label className="flex flex-col gap-1">
            <FieldLabel label="Email" />
            <input dir="auto" aria-label="Email" className={INPUT} {...field('email')} />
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

export function VaultList({ onLocked }: { onLocked: () => void }) {
  const [entries, setEntries] = useState<VaultEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<VaultEntry | 'new' | null>(null);

  const load = useCallback(async () => {
    try {
      setEntries(await api.vaultListEntries());
      setError(null);
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const lock = async () => {
    await api.vaultLock().catch(ignored('keychain', 'the vault locks itself when its time runs out'));
    onLocked();
  };
  // The same array while nothing changed: a new one makes the list place every row again.
  const shown = useMemo(() => (entries ?? []).filter((e) => matchesSearch(e, search)), [entries, search]);

  return (
    <div className="flex flex-col gap-4">
      <ScreenHeader
        icon={KeyRound}
        eyebrow="Keychain"
        title="Credentials vault"
        subtitle="Encrypted at rest with AES-256-GCM. Master key lives in your system keyring. Only this app can read it."
        right={
          <Button size="sm" title="Lock vault" onClick={() => void lock()}>
            <Lock className="h-3.5 w-3.5" aria-hidden="true" />
            Lock
          </Button>
        }
      />
      <div className="flex gap-2">
        <label className="flex h-9 flex-1 items-center gap-2 rounded-lg bg-bg-card px-3">
          <Search className="h-4 w-4 text-text-faint" aria-hidden="true" />
          <input
            dir="auto"
            aria-label="Search credentials"
            className="min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-text-faint"
            placeholder="Search platform, username, email…"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </label>
        <Button variant="primary" onClick={() => setEditing('new')}>
          <Plus className="h-4 w-4" aria-hidden="true" />
          Add credential
        </Button>
      </div>
      {error && <ReadFailed what="The vault entries" message={error} onRetry={load} />}
      {entries === null && !error && (
        <p className="flex items-center gap-1 text-sm text-text-faint">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> Loading…
        </p>
      )}
      {entries !== null && entries.length === 0 && !error && (
        <p className="text-sm text-text-faint">No credentials yet. Add one to start filling your vault.</p>
      )}
      {/* A vault of a thousand entries unlocks to its first screenful: only the cards near it are drawn. */}
      <RowList
        testId="vault-entries"
        items={shown}
        rowHeight={ENTRY_ROW_HEIGHT}
        getKey={entryKey}
        rowClassName="pb-2"
        renderRow={(entry) => <VaultEntryCard entry={entry} onEdit={() => setEditing(entry)} onChanged={() => void load()} />}
      />
      {editing && (
        <VaultEntryEditor
          entry={editing === 'new' ? null : editing}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            void load();
          }}
        />
      )}
    </div>
  );
}

export function VaultScreen() {
  const [status, setStatus] = useState<VaultStatus | null>(null);
  const [error, setError] = useState<string | null>(null);

  const refresh = useCallback(async () => {
    try {
      setStatus(await api.vaultStatus());
      setError(null);
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);
  useEffect(() => {
    void refresh();
  }, [refresh]);

  const again = () => void refresh();
  return (
    <div className="h-full overflow-y-auto" data-screen="keychain" data-fills-area="">
      <div className="mx-auto flex max-w-2xl flex-col gap-4 p-6" data-ends-above-ask-ai="">
        {error && <ErrorBox>{error}</ErrorBox>}
        {!status && !error && <Loader2 className="h-5 w-5 animate-spin text-text-faint" aria-label="Loading" />}
        {status && !status.pin_set && <VaultPinSetup onDone={again} />}
        {status && status.pin_set && !status.unlocked && <VaultUnlock pinLength={status.pin_length ?? 4} onUnlocked={again} />}
        {status && status.unlocked && <VaultList onLocked={again} />}
      </div>
    </div>
  );
}
