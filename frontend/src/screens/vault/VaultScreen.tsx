import { Loader2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import type { VaultStatus } from '../../api/types';
import { VaultList } from './entries/VaultList';
import { VaultPinSetup } from './pin/VaultPinSetup';
import { VaultUnlock } from './pin/VaultUnlock';
import { ErrorBox } from './vaultParts';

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
