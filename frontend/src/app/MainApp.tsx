import { MotionConfig } from 'framer-motion';
import { useEffect } from 'react';
import { ensureNotificationPermission, QUIET_END_KEY, QUIET_START_KEY } from '../api/notify';
import { DatabaseNotice } from '../components/shell/DatabaseNotice';
import { Overlays } from '../components/shell/Overlays';
import { runWhenIdle } from '../lib/idleQueue';
import { afterFrame } from '../lib/pageCalm';
import { checkForUpdateDaily } from '../lib/updater';
import { useChatStore } from '../stores/chatStore';
import { prepareCompletionChime } from '../stores/chime';
import { useProjectsStore } from '../stores/projectsStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useSystemStatsStore } from '../stores/systemStatsStore';
import { useTasksStore } from '../stores/tasksStore';
import { useTimerStore } from '../stores/timerStore';
import { pushToast } from '../stores/toastStore';
import { applyTheme, watchSystemTheme } from '../styles/theme';
import { AppShell } from './AppShell';
import { autoArchiveDays, runAutoArchiveSweep } from './autoArchive';
import { THEME_STORAGE_KEYS } from '../lib/storedTheme';
import { ignored, ignoreFailure } from '../api/ignored';
import { sendUnsent } from '../lib/unsentEdits';

function mirror(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch (e) {
    ignoreFailure('app', 'a full or refused storage only loses the mirror', e);
  }
}

/** Applies the theme settings and mirrors them (and the quiet hours) for the other windows. */
function useThemeAndMirrors(): void {
  const mode = useSettingsStore((s) => s.values['theme.mode'] ?? 'dark');
  const preset = useSettingsStore((s) => s.values['theme.preset'] ?? 'default');
  const accent = useSettingsStore((s) => s.values['theme.accent'] ?? '');
  const quietStart = useSettingsStore((s) => s.values[QUIET_START_KEY] ?? '');
  const quietEnd = useSettingsStore((s) => s.values[QUIET_END_KEY] ?? '');

  useEffect(() => {
    const apply = () => applyTheme(mode, preset, accent === '' ? undefined : accent);
    apply();
    mirror(THEME_STORAGE_KEYS.mode, mode);
    mirror(THEME_STORAGE_KEYS.preset, preset);
    mirror(THEME_STORAGE_KEYS.accent, accent);
    return mode === 'system' ? watchSystemTheme(apply) : undefined;
  }, [mode, preset, accent]);

  useEffect(() => {
    mirror(QUIET_START_KEY, quietStart);
    mirror(QUIET_END_KEY, quietEnd);
  }, [quietStart, quietEnd]);
}

/** The main window's root. */
export function MainApp() {
  useThemeAndMirrors();

  useEffect(() => {
    // The theme and the start screen need the settings at once.
    const settingsIn = useSettingsStore.getState().ensureLoaded();
    settingsIn.catch(ignored('settings', 'the screens read the settings themselves'));
    useTimerStore.getState().hydrate().catch(ignored('timer', "no running Jolt is shown until the timer's next event"));
    useProjectsStore.getState().ensureLoaded().catch(ignored('projects', 'the projects load when a screen asks for them'));
    const subscriptions = [
      useTimerStore.getState().subscribe(),
      useTasksStore.getState().subscribe(),
      useProjectsStore.getState().subscribe(),
      // Once for the window: the drawer and the co-pilot screen may both show the chat.
      useChatStore.getState().subscribe(),
    ];
    // What the first frame does not show waits until it is drawn and the page is idle: the
    // sweep, the update check and the machine figures would otherwise share the start with the
    // first screen, and with the one opened right after it.
    let stopIdle: () => void = () => undefined;
    const later = async () => {
      // Edits a page that went away (its web process ended) left unsent.
      void sendUnsent();
      settingsIn
        .then(() => {
          prepareCompletionChime();
          const days = autoArchiveDays(useSettingsStore.getState().values['auto_archive.days']);
          if (days > 0) return runAutoArchiveSweep(days);
        })
        .catch(ignored('auto-archive', 'old done tasks wait for the next sweep'));
      void ensureNotificationPermission();
      void checkForUpdateDaily().then((result) => {
        if (result?.available) pushToast(`Update available: v${result.version}`, 'Open Settings > About to install.');
      });
      // The machine figures are read in the background, whichever screen is shown.
      subscriptions.push(useSystemStatsStore.getState().start());
    };
    const stopFrame = afterFrame(() => {
      stopIdle = runWhenIdle([later]);
    });
    return () => {
      stopFrame();
      stopIdle();
      subscriptions.forEach((end) => end());
    };
  }, []);

  // Under the desktop's reduced motion (GTK's animations off) the page's motion keeps to fades.
  return (
    <MotionConfig reducedMotion="user">
      <div className="h-full bg-bg text-text">
        <AppShell />
        <Overlays />
        <DatabaseNotice />
      </div>
    </MotionConfig>
  );
}
