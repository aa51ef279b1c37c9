import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import { pushToast } from '../../stores/toastStore';
import { formatAccelerator } from '../../lib/keyNames';
import { acceleratorOf, globalShortcutProblem } from './settingsModel';
import { SettingsRow } from './SettingsParts';

export const DEFAULT_CAPTURE_SHORTCUT = 'CmdOrCtrl+Shift+C';

export function CaptureShortcutRecorder() {
  const [current, setCurrent] = useState(DEFAULT_CAPTURE_SHORTCUT);
  const [recording, setRecording] = useState(false);

  useEffect(() => {
    let live = true;
    api.getCaptureShortcut().then(
      (acc) => {
        if (live && typeof acc === 'string' && acc !== '') setCurrent(acc);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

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
          setCurrent(accelerator);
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
        setCurrent(DEFAULT_CAPTURE_SHORTCUT);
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
        {recording ? 'Press combo… (Esc to cancel)' : formatAccelerator(current)}
      </button>
      <button type="button" className="text-xs text-text-faint underline hover:text-text" onClick={reset}>
        Reset
      </button>
    </SettingsRow>
  );
}
