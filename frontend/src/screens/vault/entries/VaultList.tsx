import { KeyRound, Loader2, Lock, Plus, Search } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { api } from '../../../api/client';
import { errorMessage } from '../../../api/bridge';
import type { VaultEntry } from '../../../api/types';
import { ignored } from '../../../api/ignored';
import { Button } from '../../../components/ui/Button';
import { ReadFailed } from '../../../components/ui/ReadFailed';
import { RowList } from '../../../components/ui/RowList';
import { matchesSearch } from '../vaultModel';
import { ScreenHeader } from '../vaultParts';
import { VaultEntryCard } from './VaultEntryCard';
import { VaultEntryEditor } from './VaultEntryEditor';


// A card and the space under it, before it is measured.
const ENTRY_ROW_HEIGHT = 68;
const entryKey = (entry: VaultEntry) => entry.id;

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
