import { useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { Button } from '../../components/ui/Button';
import { APP_VERSION, checkForUpdate, type UpdateCheckResult } from '../../lib/updater';
import { pushToast } from '../../stores/toastStore';
import { SettingsRow, SettingsSection } from './SettingsParts';

type Phase = 'idle' | 'checking' | 'installing';

const kb = (bytes: number) => Math.round(bytes / 1024);

export function AppUpdatesSection() {
  const [phase, setPhase] = useState<Phase>('idle');
  const [result, setResult] = useState<UpdateCheckResult | null>(null);
  const [progress, setProgress] = useState<{ downloaded: number; total: number | null } | null>(null);

  const check = async () => {
    setPhase('checking');
    setResult(null);
    try {
      setResult(await checkForUpdate());
    } finally {
      setPhase('idle');
    }
  };

  const install = async () => {
    if (!result?.available) return;
    setPhase('installing');
    try {
      await result.install((downloaded, total) => setProgress({ downloaded, total }));
    } catch (e) {
      pushToast('Update install failed', errorMessage(e));
      setPhase('idle');
    }
  };

  return (
    <SettingsSection title="App updates">
      <SettingsRow label="Quillo version" hint={`v${APP_VERSION}. Updates are signed and verified before install.`}>
        <Button size="sm" disabled={phase !== 'idle'} onClick={() => void check()}>
          {phase === 'checking' ? 'Checking…' : 'Check for updates'}
        </Button>
      </SettingsRow>
      {result?.available && (
        <div className="flex flex-col gap-2 rounded-lg border border-accent/40 bg-accent/10 p-3" data-update="available">
          <p className="text-sm font-medium">New version v{result.version} available</p>
          {result.notes && (
            <p className="max-h-32 overflow-y-auto whitespace-pre-wrap text-xs text-text-dim">{result.notes}</p>
          )}
          <div className="flex items-center gap-3">
            <Button size="sm" variant="primary" disabled={phase !== 'idle'} onClick={() => void install()}>
              {phase === 'installing' ? 'Installing…' : 'Install and relaunch'}
            </Button>
            {progress && (
              <span className="text-xs tabular-nums text-text-dim" data-progress="">
                {kb(progress.downloaded)} KB{progress.total !== null ? ` / ${kb(progress.total)} KB` : ''}
              </span>
            )}
          </div>
        </div>
      )}
      {result && !result.available && result.error && (
        <div className="rounded-lg border border-prio-p1/40 bg-prio-p1/10 p-3 text-xs text-prio-p1" role="alert">
          {result.error}
        </div>
      )}
      {result && !result.available && !result.error && (
        <p className="text-xs text-text-faint">You're on the latest version.</p>
      )}
    </SettingsSection>
  );
}
