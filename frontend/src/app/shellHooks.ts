import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../api/bridge';
import { api } from '../api/client';
import { useAppEvent } from '../api/events';
import { ignored } from '../api/ignored';
import type { CaptureNewTaskPayload, Task, WindowMode } from '../api/types';
import { startCountUp, startJoltOnFirstTaskToday } from '../components/jolt/startJolt';
import { warmOverlays } from '../components/shell/Overlays';
import { SHELL_PART_PRELOADS } from '../components/shell/shellParts';
import { deletionOf, type Deletion } from '../components/tasks/DeleteTasksDialog';
import { globalKeyAction, handleHoverKey } from '../lib/keys';
import { onLayoutAsked } from '../lib/compactMode';
import { noteActivity } from '../lib/idleQueue';
import { navForNote, navFromPath, START_NAV, type NavState } from '../lib/nav';
import { faceWarmups } from '../lib/faceWarmup';
import { afterFrame } from '../lib/pageCalm';
import { releaseMemorySoon } from '../lib/releaseMemory';
import { preloadScreen, warmScreens } from '../screens/registry';
import { TODAY_FILTER } from '../screens/today/filters';
import { useChatStore } from '../stores/chatStore';
import { useHoveredTaskStore } from '../stores/hoveredTaskStore';
import { nextZoom, pageZoomOf, useSettingsStore } from '../stores/settingsStore';
import { useTasksStore } from '../stores/tasksStore';
import { pushToast } from '../stores/toastStore';
import { prefetchScreenData } from './startData';

/** How long a switch to a day list may wait for the list. */
export const LIST_WAIT_MS = 150;

/**
 * The screen shown. A day list comes in within milliseconds: its screen is switched to once the
 * list (and the screen's code) is there, and drawn once, instead of first as a stand-in and
 * again with the rows. A slow answer does not hold the switch back for long, and a later choice wins.
 */
export function useShellNav(): [NavState, (next: NavState) => void] {
  const [nav, showNav] = useState<NavState>(START_NAV);
  const navAsked = useRef(0);
  const setNav = useCallback((next: NavState) => {
    // The idle warm-up of other screens' code keeps out of the way of the one being opened.
    noteActivity();
    releaseMemorySoon();
    const asked = ++navAsked.current;
    const data = prefetchScreenData(next);
    if (!data) {
      showNav(next);
      return;
    }
    const show = () => {
      if (navAsked.current === asked) showNav(next);
    };
    const wait = new Promise<void>((resolve) => window.setTimeout(resolve, LIST_WAIT_MS));
    Promise.race([Promise.all([data, preloadScreen(next.kind)]), wait]).then(show, show);
  }, []);
  return [nav, setNav];
}

/**
 * The day plan is the screen most often opened next: its code and its list are fetched right
 * after the window's first frame. The other screens' code follows while the page is idle, then
 * the text faces the screens draw.
 */
export function useShellWarmUp(): void {
  useEffect(() => {
    let stopWarming: () => void = () => undefined;
    let unmounted = false;
    const stopFrame = afterFrame(() => {
      void preloadScreen('today')
        .then(() => useTasksStore.getState().readAhead(TODAY_FILTER))
        .finally(() => {
          if (!unmounted) stopWarming = warmScreens([...SHELL_PART_PRELOADS, warmOverlays], faceWarmups());
        });
    });
    return () => {
      unmounted = true;
      stopFrame();
      stopWarming();
    };
  }, []);
}

/**
 * The window's layout, full or compact, as the shell says at start and on each change; compact at
 * once when the page itself asks for compact mode, ahead of the window's resize.
 */
export function useWindowMode(): WindowMode {
  const [mode, setMode] = useState<WindowMode>('normal');
  useEffect(() => {
    api.getWindowMode().then((m) => setMode(m === 'compact' ? 'compact' : 'normal'), ignored('shell', 'the window keeps its full layout'));
  }, []);
  useEffect(() => onLayoutAsked(setMode), []);
  useAppEvent('window:mode', (m) => setMode(m === 'compact' ? 'compact' : 'normal'));
  return mode;
}

/**
 * The window-wide dialogs: search, palette, quick capture, a capture seeded by the shell, the
 * task drawer and the question before deleting. The tray's and the shell's requests open them.
 */
export function useShellDialogs() {
  const [quickCaptureOpen, setQuickCaptureOpen] = useState(false);
  const [deleting, setDeleting] = useState<Deletion | null>(null);
  const [captureSeed, setCaptureSeed] = useState<CaptureNewTaskPayload | null>(null);
  const [searchOpen, setSearchOpen] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [detailTask, setDetailTask] = useState<Task | null>(null);
  useAppEvent('tray:start_blitz', () => void startJoltOnFirstTaskToday());
  useAppEvent('quick:capture', () => setQuickCaptureOpen(true));
  useAppEvent('capture:new_task', (seed) => {
    if (seed && typeof seed === 'object') setCaptureSeed(seed);
  });
  return {
    quickCaptureOpen,
    setQuickCaptureOpen,
    deleting,
    setDeleting,
    captureSeed,
    setCaptureSeed,
    searchOpen,
    setSearchOpen,
    paletteOpen,
    setPaletteOpen,
    detailTask,
    setDetailTask,
  };
}

const detailOf = (e: Event): Record<string, unknown> => {
  const detail = (e as CustomEvent).detail;
  return detail !== null && typeof detail === 'object' ? (detail as Record<string, unknown>) : {};
};

/** Navigation requests from anywhere in the page: a screen, a path, a project, a note, or a task to open. */
export function useNavRequests(setNav: (next: NavState) => void, openTask: (task: Task) => void): void {
  useEffect(() => {
    const onSettings = () => setNav({ kind: 'settings' });
    const onPath = (e: Event) => {
      const next = navFromPath(detailOf(e).path);
      if (next) setNav(next);
    };
    const onProject = (e: Event) => {
      const id = detailOf(e).id;
      if (typeof id === 'string' && id !== '') setNav({ kind: 'project', id });
    };
    const onTask = (e: Event) => {
      const id = detailOf(e).id;
      if (typeof id !== 'string') return;
      api.listTasks({ id, include_archived: true }).then((tasks) => {
        const found = tasks.find((t) => t.id === id);
        if (found) openTask(found);
      }, ignored('shell', 'the task asked for is not opened'));
    };
    const onNote = (e: Event) => {
      const next = navForNote(detailOf(e));
      if (next) setNav(next);
    };
    window.addEventListener('nav:open-note', onNote);
    window.addEventListener('nav:settings', onSettings);
    window.addEventListener('quillo:nav', onPath);
    window.addEventListener('nav:open-project', onProject);
    window.addEventListener('nav:open-task', onTask);
    return () => {
      window.removeEventListener('nav:open-note', onNote);
      window.removeEventListener('nav:settings', onSettings);
      window.removeEventListener('quillo:nav', onPath);
      window.removeEventListener('nav:open-project', onProject);
      window.removeEventListener('nav:open-task', onTask);
    };
  }, [setNav, openTask]);
}

export interface ShellKeyActions {
  openPalette: () => void;
  openSearch: () => void;
  askDelete: (deletion: Deletion) => void;
  /** The question before deleting is open: it has the keys. */
  asking: () => boolean;
}

/** Global keys work everywhere, also while typing; hover keys act on the row under the pointer. */
export function useShellKeys(actions: ShellKeyActions): void {
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    const onGlobal = (e: KeyboardEvent) => {
      const action = globalKeyAction(e);
      if (!action) return;
      e.preventDefault();
      if (action === 'palette') latest.current.openPalette();
      else if (action === 'search') latest.current.openSearch();
      else if (action === 'copilot') useChatStore.getState().setOpen(true);
      else {
        const settings = useSettingsStore.getState();
        const level = nextZoom(pageZoomOf(settings.values), action === 'zoom-in' ? 'in' : action === 'zoom-out' ? 'out' : 'reset');
        settings.setPageZoom(level).catch((err) => pushToast('Zoom failed', errorMessage(err)));
      }
    };
    const onHover = (e: KeyboardEvent) => {
      // A screen with a selection takes Delete for its selected rows; the open question has the keys.
      if (e.defaultPrevented || latest.current.asking()) return;
      const tasks = useTasksStore.getState();
      const acted = handleHoverKey(e, {
        hoveredTaskId: useHoveredTaskStore.getState().hoveredTaskId,
        tasks: tasks.tasks,
        update: tasks.update,
        askDelete: (t) => latest.current.askDelete(deletionOf([t.id], tasks.tasks, tasks.childCounts)),
        startJolt: startCountUp,
      });
      if (acted) e.preventDefault();
    };
    window.addEventListener('keydown', onGlobal);
    window.addEventListener('keydown', onHover);
    return () => {
      window.removeEventListener('keydown', onGlobal);
      window.removeEventListener('keydown', onHover);
    };
  }, []);
}
