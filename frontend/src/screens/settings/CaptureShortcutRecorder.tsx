import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import { ignored } from '../../api/ignored';
import { useSettingsStore } from '../../stores/settingsStore';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import { pushToast } from '../../stores/toastStore';
import { formatAccelerator } from '../../lib/keyNames';
import { acceleratorOf, globalShortcutProblem } from './settingsModel';
import { SettingsRow } from './SettingsParts';

export const DEFAULT_CAPTURE_SHORTCUT = 'CmdOrCtrl+Shift+C';

/** The stored capture shortcut: the one registered (at start and on each change), else none. */
const CAPTURE_KEY = 'shortcut.capture_selection';

export function CaptureShortcutRecorder() {
  // Nothing is grabbed until the user records a combination (or resets to the default), so an
  // unset shortcut shows as unset, not as the default the back end would answer.
  const stored = useSettingsStore((s) => s.values[CAPTURE_KEY]);
  const current = stored ? stored : null;
  const [recording, setRecording] = useState(false);

  useEffect(() => {
    useSettingsStore.getState().ensureLoaded().catch(ignored('settings', 'the shortcut shows as unset until the settings load'));
  }, []);

  const remember = (accelerator: string) =>
    useSettingsStore.setState((s) => ({ values: { ...s.values, [CAPTURE_KEY]: accelerator } }));

  useEffect(() => {
    if (!recording) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.key === 'Escape') {
        setRecording(false);
        return;
      }
      const accelerator = acceleratorOf(e);
      if (!accelerator) return;
      // Refused here as the back end would refuse it: nothing is sent, and recording goes on.
      const problem = globalShortcutProblem(accelerator);
      if (problem) {
        pushToast('Invalid shortcut', `${formatAccelerator(accelerator)}: ${problem}`);
        return;
      }
      setRecording(false);
      api.setCaptureShortcut(accelerator).then(
        () => {
          remember(accelerator);
          pushToast('Shortcut updated', accelerator);
        },
        (err) => pushToast('Invalid shortcut', errorMessage(err)),
      );
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [recording]);

  const reset = () => {
    api.setCaptureShortcut(DEFAULT_CAPTURE_SHORTCUT).then(
      () => {
        remember(DEFAULT_CAPTURE_SHORTCUT);
        pushToast('Reset to default');
      },
      (err) => pushToast('Reset failed', errorMessage(err)),
    );
  };

  return (
    <SettingsRow
      label="Capture highlighted text"
      hint="Highlights anywhere → press this shortcut → Quillo popover appears."
    >
      <button
        type="button"
        aria-label="Record new shortcut"
        onClick={() => setRecording((r) => !r)}
        className={cn(
          'h-8 min-w-32 rounded-lg border px-3 font-mono text-sm',
          recording ? 'border-accent bg-accent/15 text-accent' : 'border-line bg-bg-card text-text',
        )}
      >
        {recording ? 'Press combo… (Esc to cancel)' : current === null ? 'Not set' : formatAccelerator(current)}
      </button>
      {current !== DEFAULT_CAPTURE_SHORTCUT && (
        <button type="button" className="text-xs text-text-faint underline hover:text-text" onClick={reset}>
          {current === null ? `Use ${formatAccelerator(DEFAULT_CAPTURE_SHORTCUT)}` : 'Reset'}
        </button>
      )}
    </SettingsRow>
  );
}
