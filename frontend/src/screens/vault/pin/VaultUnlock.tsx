import { Loader2, Lock } from 'lucide-react';
import { useRef, useState } from 'react';
import { api } from '../../../api/client';
import { errorMessage } from '../../../api/bridge';
import { Button } from '../../../components/ui/Button';
import { ConfirmDialog } from '../../../components/ui/ConfirmDialog';
import { ErrorBox, ScreenHeader } from '../vaultParts';
import { PinEntry } from './PinEntry';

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
