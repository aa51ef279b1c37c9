import { KeyRound } from 'lucide-react';
import { useRef, useState } from 'react';
import { api } from '../../../api/client';
import { errorMessage } from '../../../api/bridge';
import { createLogger } from '../../../api/logger';
import { Button } from '../../../components/ui/Button';
import { ErrorBox, FieldLabel, ScreenHeader } from '../vaultParts';
import { PinEntry } from './PinEntry';

const log = createLogger('keychain');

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
