import { Suspense, useCallback } from 'react';
import { AskAiButton } from '../components/copilot/AskAiButton';
import { SessionBar } from '../components/jolt/SessionBar';
import { ContextBar } from '../components/shell/ContextBar';
import { FooterBar } from '../components/shell/FooterBar';
import type { SearchEntry } from '../components/shell/paletteModel';
import { SessionDebriefDialog } from '../components/shell/SessionDebriefDialog';
import { CONTENT_ID } from '../components/ui/focusReturn';
import { DeleteTasksDialog } from '../components/tasks/DeleteTasksDialog';
import { Sidebar } from '../components/shell/Sidebar';
import { screenFor } from '../screens/registry';
import { useChatStore } from '../stores/chatStore';
import { useTasksStore } from '../stores/tasksStore';
import {
  CaptureTaskDialogPart,
  CommandPalettePart,
  CopilotDrawerPart,
  MiniViewPart,
  QuickCaptureDialogPart,
  SearchDialogPart,
  TaskDetailDialogPart,
  useOpenedOnce,
} from '../components/shell/shellParts';
import { navForNote, navKey, screenTitle, type NavState } from '../lib/nav';
import { useProjectsStore } from '../stores/projectsStore';
import { ignored } from '../api/ignored';
import { useNavRequests, useShellDialogs, useShellKeys, useShellNav, useShellWarmUp, useWindowMode } from './shellHooks';

/** The main window's frame: navigation, layout, global dialogs and keys. */
export function AppShell() {
  const [nav, setNav] = useShellNav();
  const dialogs = useShellDialogs();
  const { setDetailTask } = dialogs;
  const mode = useWindowMode();
  useShellWarmUp();
  useNavRequests(setNav, setDetailTask);
  const deleting = dialogs.deleting !== null;
  useShellKeys({
    openPalette: () => dialogs.setPaletteOpen(true),
    openSearch: () => dialogs.setSearchOpen(true),
    askDelete: dialogs.setDeleting,
    asking: () => deleting,
  });

  const navigate = useCallback((next: NavState) => setNav(next), [setNav]);
  const goDashboard = useCallback(() => setNav({ kind: 'dashboard' }), [setNav]);
  const onSearchPick = useCallback(
    (entry: SearchEntry) => {
      if (entry.kind === 'task') setDetailTask(entry.task);
      else setNav(navForNote({ id: entry.note.id, project_id: entry.note.project_id }) ?? { kind: 'notes' });
    },
    [setNav, setDetailTask],
  );

  const chatOpen = useChatStore((s) => s.open);
  const chatShown = useOpenedOnce(chatOpen);
  const projectName = useProjectsStore((s) => (nav.kind === 'project' && nav.id ? (s.byId[nav.id]?.name ?? null) : null));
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
            <main className="flex min-h-0 min-w-0 flex-1 flex-col overflow-y-auto" aria-label={screenTitle(nav, projectName)}>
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
      <ShellDialogs dialogs={dialogs} setNav={setNav} onSearchPick={onSearchPick} />
    </>
  );
}

const openChat = () => useChatStore.getState().setOpen(true);

/** The window-wide dialogs; each one's code is fetched when it is first opened. */
function ShellDialogs({
  dialogs,
  setNav,
  onSearchPick,
}: {
  dialogs: ReturnType<typeof useShellDialogs>;
  setNav: (next: NavState) => void;
  onSearchPick: (entry: SearchEntry) => void;
}) {
  const { searchOpen, quickCaptureOpen, captureSeed, detailTask, paletteOpen } = dialogs;
  const searchShown = useOpenedOnce(searchOpen);
  const quickCaptureShown = useOpenedOnce(quickCaptureOpen);
  const captureShown = useOpenedOnce(captureSeed !== null);
  const detailShown = useOpenedOnce(detailTask !== null);
  const paletteShown = useOpenedOnce(paletteOpen);
  return (
    <>
      {searchShown && (
        <Suspense fallback={null}>
          <SearchDialogPart.Component open={searchOpen} onClose={() => dialogs.setSearchOpen(false)} onPick={onSearchPick} />
        </Suspense>
      )}
      {quickCaptureShown && (
        <Suspense fallback={null}>
          <QuickCaptureDialogPart.Component open={quickCaptureOpen} onClose={() => dialogs.setQuickCaptureOpen(false)} />
        </Suspense>
      )}
      <SessionDebriefDialog />
      {captureShown && (
        <Suspense fallback={null}>
          <CaptureTaskDialogPart.Component seed={captureSeed} onClose={() => dialogs.setCaptureSeed(null)} />
        </Suspense>
      )}
      {detailShown && (
        <Suspense fallback={null}>
          <TaskDetailDialogPart.Component task={detailTask} onClose={() => dialogs.setDetailTask(null)} />
        </Suspense>
      )}
      <DeleteTasksDialog
        deletion={dialogs.deleting}
        onCancel={() => dialogs.setDeleting(null)}
        onConfirm={(d) => {
          dialogs.setDeleting(null);
          for (const id of d.ids) useTasksStore.getState().remove(id).catch(ignored('tasks', 'the task stays'));
        }}
      />
      {paletteShown && (
        <Suspense fallback={null}>
          <CommandPalettePart.Component
            open={paletteOpen}
            onClose={() => dialogs.setPaletteOpen(false)}
            onNavigate={(kind) => setNav({ kind })}
            onQuickAdd={() => dialogs.setQuickCaptureOpen(true)}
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
