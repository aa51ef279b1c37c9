import { Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../api/client';
import { useAppEvent } from '../api/events';
import type { CaptureNewTaskPayload, Task, WindowMode } from '../api/types';
import { AskAiButton } from '../components/copilot/AskAiButton';
import { SessionBar } from '../components/jolt/SessionBar';
import { startCountUp, startJoltOnFirstTaskToday } from '../components/jolt/startJolt';
import { ContextBar } from '../components/shell/ContextBar';
import { FooterBar } from '../components/shell/FooterBar';
import { warmOverlays } from '../components/shell/Overlays';
import type { SearchEntry } from '../components/shell/paletteModel';
import { SessionDebriefDialog } from '../components/shell/SessionDebriefDialog';
import { CONTENT_ID } from '../components/ui/focusReturn';
import { deletionOf, DeleteTasksDialog, type Deletion } from '../components/tasks/DeleteTasksDialog';
import { Sidebar } from '../components/shell/Sidebar';
import { preloadScreen, screenFor, warmScreens } from '../screens/registry';
import { useChatStore } from '../stores/chatStore';
import { nextZoom, pageZoomOf, useSettingsStore } from '../stores/settingsStore';
import { pushToast } from '../stores/toastStore';
import { errorMessage } from '../api/bridge';
import { useHoveredTaskStore } from '../stores/hoveredTaskStore';
import { useTasksStore } from '../stores/tasksStore';
import { TODAY_FILTER } from '../screens/today/filters';
import { globalKeyAction, handleHoverKey } from '../lib/keys';
import { noteActivity } from '../lib/idleQueue';
import { afterFrame } from '../lib/pageCalm';
import { releaseMemorySoon } from '../lib/releaseMemory';
import {
  CaptureTaskDialogPart,
  CommandPalettePart,
  CopilotDrawerPart,
  MiniViewPart,
  QuickCaptureDialogPart,
  SearchDialogPart,
  SHELL_PART_PRELOADS,
  TaskDetailDialogPart,
  useOpenedOnce,
} from '../components/shell/shellParts';
import { prefetchScreenData } from './startData';
import { navForNote, navFromPath, navKey, START_NAV, type NavState } from '../lib/nav';
import { ignored } from '../api/ignored';

const detailOf = (e: Event): Record<string, unknown> => {
  const detail = (e as CustomEvent).detail;
  return detail !== null && typeof detail === 'object' ? (detail as Record<string, unknown>) : {};
};

/** How long a switch to a day list may wait for the list. */
const LIST_WAIT_MS = 150;

/** The main window's frame: navigation, layout, global dialogs and keys. */
export function AppShell() {
  const [nav, showNav] = useState<NavState>(START_NAV);
  const navAsked = useRef(0);
  // A day list comes in within milliseconds: its screen is switched to once the list (and the
  // screen's code) is there, and drawn once, instead of first as a stand-in and again with the
  // rows. A slow answer does not hold the switch back for long, and a later choice wins.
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
  const [mode, setMode] = useState<WindowMode>('normal');
  const [quickCaptureOpen, setQuickCaptureOpen] = useState(false);
  const [deleting, setDeleting] = useState<Deletion | null>(null);
  const deletingRef = useRef(false);
  deletingRef.current = deleting !== null;
  const [captureSeed, setCaptureSeed] = useState<CaptureNewTaskPayload | null>(null);
  const [searchOpen, setSearchOpen] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [detailTask, setDetailTask] = useState<Task | null>(null);

  const navigate = useCallback((next: NavState) => setNav(next), []);
  const goDashboard = useCallback(() => setNav({ kind: 'dashboard' }), []);
  const onSearchPick = useCallback((entry: SearchEntry) => {
    if (entry.kind === 'task') setDetailTask(entry.task);
    else setNav(navForNote({ id: entry.note.id, project_id: entry.note.project_id }) ?? { kind: 'notes' });
  }, []);
  const openChat = useCallback(() => useChatStore.getState().setOpen(true), []);

  // The day plan is the screen most often opened next: its code and its list are fetched right
  // after the window's first frame. The other screens' code follows while the page is idle.
  useEffect(() => {
    let stopWarming: () => void = () => undefined;
    let unmounted = false;
    const stopFrame = afterFrame(() => {
      void preloadScreen('today')
        .then(() => useTasksStore.getState().readAhead(TODAY_FILTER))
        .finally(() => {
          if (!unmounted) stopWarming = warmScreens([...SHELL_PART_PRELOADS, warmOverlays]);
        });
    });
    return () => {
      unmounted = true;
      stopFrame();
      stopWarming();
    };
  }, []);
  useEffect(() => {
    api.getWindowMode().then((m) => setMode(m === 'compact' ? 'compact' : 'normal'), ignored('shell', 'the window keeps its full layout'));
  }, []);
  useAppEvent('window:mode', (m) => setMode(m === 'compact' ? 'compact' : 'normal'));
  useAppEvent('tray:start_blitz', () => void startJoltOnFirstTaskToday());
  useAppEvent('quick:capture', () => setQuickCaptureOpen(true));
  useAppEvent('capture:new_task', (seed) => {
    if (seed && typeof seed === 'object') setCaptureSeed(seed);
  });

  // Navigation requests from anywhere in the page.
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
        if (found) setDetailTask(found);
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
  }, []);

  // Global keys work everywhere, also while typing; hover keys act on the row under the pointer.
  useEffect(() => {
    const onGlobal = (e: KeyboardEvent) => {
      const action = globalKeyAction(e);
      if (!action) return;
      e.preventDefault();
      if (action === 'palette') setPaletteOpen(true);
      else if (action === 'search') setSearchOpen(true);
      else if (action === 'copilot') useChatStore.getState().setOpen(true);
      else {
        const settings = useSettingsStore.getState();
        const level = nextZoom(pageZoomOf(settings.values), action === 'zoom-in' ? 'in' : action === 'zoom-out' ? 'out' : 'reset');
        settings.setPageZoom(level).catch((err) => pushToast('Zoom failed', errorMessage(err)));
      }
    };
    const onHover = (e: KeyboardEvent) => {
      // A screen with a selection takes Delete for its selected rows; the open question has the keys.
      if (e.defaultPrevented || deletingRef.current) return;
      const tasks = useTasksStore.getState();
      const acted = handleHoverKey(e, {
        hoveredTaskId: useHoveredTaskStore.getState().hoveredTaskId,
        tasks: tasks.tasks,
        update: tasks.update,
        askDelete: (t) => setDeleting(deletionOf([t.id], tasks.tasks, tasks.childCounts)),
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

  const chatOpen = useChatStore((s) => s.open);
  const chatShown = useOpenedOnce(chatOpen);
  const searchShown = useOpenedOnce(searchOpen);
  const quickCaptureShown = useOpenedOnce(quickCaptureOpen);
  const captureShown = useOpenedOnce(captureSeed !== null);
  const detailShown = useOpenedOnce(detailTask !== null);
  const paletteShown = useOpenedOnce(paletteOpen);
  const Screen = screenFor(nav.kind);
  const key = navKey(nav);

  return (
    <>
      {mode === 'compact' ? (
        <div className="h-full animate-compact-in" data-window-mode="compact">
          <Suspense fallback={null}>
            <MiniViewPart.Component />
          </Suspense>
        </div>
      ) : (
        <div className="flex h-full flex-col" data-window-mode="normal">
          <SkipLink />
          <SessionBar />
          <div className="flex min-h-0 flex-1">
            <Sidebar nav={nav} onNavigate={navigate} />
            <main className="flex min-h-0 min-w-0 flex-1 flex-col overflow-y-auto" aria-label="Screen">
              <ContextBar nav={nav} onClear={goDashboard} />
              {/* The next screen comes in at once with a short settle; waiting for the old one to
                  fade out first held every switch back by a fifth of a second. */}
              <div key={key} id={CONTENT_ID} tabIndex={-1} className="min-h-0 flex-1 animate-screen-in outline-none">
                {/* A screen's code arrives on its first visit; the frame stays meanwhile. */}
                <Suspense fallback={null}>
                  <Screen
                    nav={nav}
                    navigate={navigate}
                    openProject={(id) => setNav({ kind: 'project', id })}
                    back={goDashboard}
                  />
                </Suspense>
              </div>
            </main>
          </div>
          <FooterBar current={nav.kind} onNavigate={(kind) => setNav({ kind })} projectId={nav.kind === 'project' ? nav.id : undefined} />
          {chatShown && (
            <Suspense fallback={null}>
              <CopilotDrawerPart.Component />
            </Suspense>
          )}
          {!chatOpen && nav.kind !== 'copilot' && <AskAiButton />}
        </div>
      )}
      {searchShown && (
        <Suspense fallback={null}>
          <SearchDialogPart.Component open={searchOpen} onClose={() => setSearchOpen(false)} onPick={onSearchPick} />
        </Suspense>
      )}
      {quickCaptureShown && (
        <Suspense fallback={null}>
          <QuickCaptureDialogPart.Component open={quickCaptureOpen} onClose={() => setQuickCaptureOpen(false)} />
        </Suspense>
      )}
      <SessionDebriefDialog />
      {captureShown && (
        <Suspense fallback={null}>
          <CaptureTaskDialogPart.Component seed={captureSeed} onClose={() => setCaptureSeed(null)} />
        </Suspense>
      )}
      {detailShown && (
        <Suspense fallback={null}>
          <TaskDetailDialogPart.Component task={detailTask} onClose={() => setDetailTask(null)} />
        </Suspense>
      )}
      <DeleteTasksDialog
        deletion={deleting}
        onCancel={() => setDeleting(null)}
        onConfirm={(d) => {
          setDeleting(null);
          for (const id of d.ids) useTasksStore.getState().remove(id).catch(ignored('tasks', 'the task stays'));
        }}
      />
      {paletteShown && (
        <Suspense fallback={null}>
          <CommandPalettePart.Component
            open={paletteOpen}
            onClose={() => setPaletteOpen(false)}
            onNavigate={(kind) => setNav({ kind })}
            onQuickAdd={() => setQuickCaptureOpen(true)}
            onOpenChat={openChat}
          />
        </Suspense>
      )}
    </>
  );
}

/** The window's first Tab stop, shown only while focused: it leads past the sidebar to the screen. */
function SkipLink() {
  return (
    <a
      href={`#${CONTENT_ID}`}
      onClick={(e) => {
        e.preventDefault();
        document.getElementById(CONTENT_ID)?.focus();
      }}
      className="sr-only z-50 rounded-lg bg-accent px-3 py-2 text-sm font-medium text-on-accent focus:not-sr-only focus:fixed focus:left-3 focus:top-3"
    >
      Skip to content
    </a>
  );
}
