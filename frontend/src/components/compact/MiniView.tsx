import * as Popover from '@radix-ui/react-popover';
import { AnimatePresence, motion } from 'framer-motion';
import { Check, ChevronDown, ChevronRight, Coffee, Home, Maximize2, Minimize2, Pause, Play, Settings, SkipForward, Square } from 'lucide-react';
import { useEffect, useRef, useState, type FocusEvent } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task, TimerMode } from '../../api/types';
import { requestSettings } from '../../lib/nav';
import { formatClock } from '../../lib/formatClock';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { useTimerStore } from '../../stores/timerStore';
import { formatMinutes } from '../tasks/format';
import { TaskDetailDialog } from '../tasks/TaskDetailDialog';
import { ColorDot } from '../ui/ColorDot';
import { MENU_CLASS, MENU_ITEM_CLASS, MiniAddTask, MiniDoneRow, MiniProjectPicker, MiniTaskRow } from './MiniParts';
import { BREAK_MINUTES, clockFigure, doneTimeText, miniFigures, sessionKeyOf, stripLineWidth } from './miniModel';
import { ignored } from '../../api/ignored';

const EASE = [0.2, 0.8, 0.2, 1] as const;
const ignore = (p: Promise<unknown>) => {
  p.catch(ignored('compact', "the strip stays as it was; the timer's events correct it"));
};

const HEADER_BUTTON =
  'flex h-7 w-7 items-center justify-center rounded-md text-text-dim hover:bg-bg-card hover:text-text';
const TOOL_BUTTON =
  'flex h-7 items-center gap-1 rounded-md px-1.5 text-xs font-medium text-text-dim hover:bg-bg-card hover:text-text';

/** The main window's compact face while a Jolt runs: the day's list around it, or a one-line strip. */
export function MiniView() {
  const [mini, setMini] = useState(false);
  const [projectId, setProjectId] = useState<string | null>(null);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [doneOpen, setDoneOpen] = useState(false);
  const [cardHovered, setCardHovered] = useState(false);
  // The toolbar shows for the keyboard as for the pointer: while the card holds the focus.
  const [cardFocused, setCardFocused] = useState(false);
  const [breakMenuOpen, setBreakMenuOpen] = useState(false);
  const [editing, setEditing] = useState<Task | null>(null);

  const tasks = useTasksStore((s) => s.tasks);
  const childCounts = useTasksStore((s) => s.childCounts);
  const childrenByParent = useTasksStore((s) => s.childrenByParent);
  const byId = useProjectsStore((s) => s.byId);
  const session = useTimerStore((s) => s.session);
  const tick = useTimerStore((s) => s.tick);

  const f = miniFigures(tasks, projectId, session, tick);
  const clock = clockFigure(f.elapsed, f.target);
  const mode: TimerMode = session?.mode ?? 'count_up';

  // The page's shell keeps the stores subscribed; the view loads what it shows.
  useEffect(() => {
    ignore(useProjectsStore.getState().ensureLoaded());
    ignore(useTasksStore.getState().loadChildCounts());
    ignore(useTimerStore.getState().hydrate());
  }, []);
  useEffect(() => {
    ignore(useTasksStore.getState().setFilter(projectId === null ? { date: 'today' } : { project_id: projectId }));
  }, [projectId]);

  // The strip shows the running task only; once that is gone the column comes back.
  const hasActive = f.activeTask !== null;
  useEffect(() => {
    if (mini && !hasActive) {
      setMini(false);
      ignore(api.setMiniHeight(false));
    }
  }, [mini, hasActive]);

  const toggleMini = () => {
    const next = !mini;
    setMini(next);
    ignore(api.setMiniHeight(next));
  };

  const start = (task: Task) => ignore(useTimerStore.getState().start(task.id, mode, task));
  const startNext = (next: Task | undefined) => {
    if (next) start(next);
  };
  const timer = useTimerStore.getState;
  const done = () => {
    const next = f.pending[0];
    ignore(timer().finish().then(() => startNext(next)));
  };
  const skip = () => {
    const next = f.pending[0];
    ignore(timer().skip().then(() => startNext(next)));
  };
  const stop = () => ignore(timer().stop());
  // Read at the press: a second press right after the first acts on what the first did.
  const pauseOrResume = () => ignore(timer().session?.paused ? timer().resume() : timer().pause());
  // The keys the buttons name, while a Jolt runs on a task of the list.
  const keyActions = useRef({ pause: pauseOrResume, skip, done });
  keyActions.current = { pause: pauseOrResume, skip, done };
  useEffect(() => {
    if (!hasActive) return;
    const onKey = (e: KeyboardEvent) => {
      const action = e.defaultPrevented ? null : sessionKeyOf(e);
      if (!action) return;
      e.preventDefault();
      keyActions.current[action]();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [hasActive]);
  const takeBreak = (minutes: number) => {
    setBreakMenuOpen(false);
    ignore(api.startQuickBreak(minutes * 60));
  };
  const openSettings = () => {
    requestSettings();
    ignore(api.exitCompactMode());
  };
  const toggleExpand = (id: string) => {
    const next = new Set(expanded);
    if (next.has(id)) next.delete(id);
    else {
      next.add(id);
      ignore(useTasksStore.getState().loadChildren(id));
    }
    setExpanded(next);
  };

  const project = (t: Task): Project | undefined => byId[t.project_id];
  const clockClass = clock.over ? 'text-prio-p1' : undefined;

  if (mini) {
    const active = f.activeTask;
    return (
      <div data-testid="mini-strip" className="relative flex h-full items-center gap-2 overflow-hidden bg-bg px-3 text-text">
        {active ? (
          <>
            <span className="relative flex h-2.5 w-2.5 shrink-0">
              {f.running && (
                <span
                  className="absolute inset-0 animate-ping rounded-full opacity-60"
                  style={{ backgroundColor: project(active)?.color }}
                />
              )}
              <span className="relative h-2.5 w-2.5 rounded-full" style={{ backgroundColor: project(active)?.color ?? 'var(--text-faint)' }} />
            </span>
            <span className="min-w-0 flex-1 truncate text-sm font-medium" title={active.title}>
              {active.title}
            </span>
            <span
              data-testid="mini-clock"
              className={cn('font-mono text-lg tabular-nums', clockClass, session?.paused && 'opacity-60')}
              style={f.running && !clock.over ? { textShadow: '0 0 12px rgba(79,142,247,0.15)' } : undefined}
            >
              {formatClock(clock.seconds)}
            </span>
            <button type="button" className={HEADER_BUTTON} title={session?.paused ? 'Resume' : 'Pause'} aria-label={session?.paused ? 'Resume' : 'Pause'} onClick={pauseOrResume}>
              {session?.paused ? <Play className="h-4 w-4" /> : <Pause className="h-4 w-4" />}
            </button>
            <button type="button" className={HEADER_BUTTON} title="Skip" aria-label="Skip" onClick={skip}>
              <SkipForward className="h-4 w-4" />
            </button>
            <button type="button" className={HEADER_BUTTON} title="Done" aria-label="Done" onClick={done}>
              <Check className="h-4 w-4" />
            </button>
          </>
        ) : (
          <span className="flex-1 text-sm text-text-faint">No active task</span>
        )}
        <button type="button" className={HEADER_BUTTON} title="Maximize" aria-label="Maximize" onClick={toggleMini}>
          <Maximize2 className="h-4 w-4" />
        </button>
        <div
          className="absolute bottom-0 left-0 h-0.5 bg-accent transition-[width] duration-1000 ease-linear"
          style={{ width: `${stripLineWidth(f.elapsed, f.target)}%`, opacity: f.running ? 1 : 0.4 }}
        />
      </div>
    );
  }

  const active = f.activeTask;
  const showToolbar = cardHovered || cardFocused || breakMenuOpen;
  return (
    <div data-testid="mini-view" className="thin-scroll flex h-full flex-col gap-3 overflow-y-auto bg-bg p-3 text-text">
      <header className="flex items-center gap-1">
        <MiniProjectPicker value={projectId} onChange={setProjectId} />
        <span className="flex-1 text-sm font-semibold">Today</span>
        <button type="button" className={HEADER_BUTTON} title="Settings" aria-label="Settings" onClick={openSettings}>
          <Settings className="h-4 w-4" />
        </button>
        <button type="button" className={HEADER_BUTTON} title="Home" aria-label="Home" onClick={() => ignore(api.exitCompactMode())}>
          <Home className="h-4 w-4" />
        </button>
        <button type="button" className={HEADER_BUTTON} title="Minimize to active task" aria-label="Minimize" onClick={toggleMini}>
          <Minimize2 className="h-4 w-4" />
        </button>
      </header>

      <div>
        <div className="flex justify-between text-xs text-text-dim">
          <span>Est: {formatMinutes(f.estimateMinutes)}</span>
          <span>
            {f.done}/{f.total} Done
          </span>
        </div>
        <div className="mt-1 h-1 overflow-hidden rounded-full bg-bg-card">
          <div className="h-full rounded-full bg-accent" style={{ width: `${f.progress}%` }} />
        </div>
      </div>

      {active && (
        <div
          data-testid="mini-active-card"
          role="group"
          aria-label={`Running: ${active.title}`}
          aria-describedby="mini-keys"
          tabIndex={0}
          className="rounded-xl border border-accent bg-bg-soft p-3"
          onMouseEnter={() => setCardHovered(true)}
          onMouseLeave={() => setCardHovered(false)}
          onFocus={() => setCardFocused(true)}
          onBlur={(e: FocusEvent<HTMLDivElement>) => {
            if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setCardFocused(false);
          }}
        >
          <span id="mini-keys" hidden>
            Space pauses or resumes, N skips to the next task, Enter marks it done.
          </span>
          <div className="truncate text-sm font-medium" title={active.title}>
            {active.title}
          </div>
          <div className="mt-1 flex items-center gap-2">
            <div data-testid="mini-clock" className={cn('font-mono text-4xl font-semibold tabular-nums', clockClass, session?.paused && 'opacity-60')}>
              {formatClock(clock.seconds)}
            </div>
            {session?.paused && (
              // Paused shows without the pointer on the card: the toolbar that says so is hidden then.
              <span data-testid="mini-paused" className="flex items-center gap-1 rounded-full bg-warn/15 px-2 py-0.5 text-xs font-medium text-text">
                <Pause className="h-3 w-3 text-warn" aria-hidden="true" />
                Paused
              </span>
            )}
          </div>
          {f.target > 0 && (
            <div data-testid="mini-clock-caption" className="text-xs text-text-faint">
              {clock.over ? 'past' : 'left of'} the {formatMinutes(f.target / 60)} {mode === 'pomodoro' ? 'phase' : 'estimate'}
            </div>
          )}
          <AnimatePresence initial={false}>
            {showToolbar ? (
              <motion.div
                key="tools"
                className="mt-2 flex flex-wrap items-center gap-0.5 overflow-hidden"
                initial={{ height: 0, opacity: 0 }}
                animate={{ height: 'auto', opacity: 1 }}
                exit={{ height: 0, opacity: 0 }}
                transition={{ duration: 0.15, ease: EASE }}
              >
                <button
                  type="button"
                  className={TOOL_BUTTON}
                  title={session?.paused ? 'Resume (Space)' : 'Pause (Space)'}
                  aria-keyshortcuts="Space"
                  onClick={pauseOrResume}
                >
                  {session?.paused ? <Play className="h-3.5 w-3.5" /> : <Pause className="h-3.5 w-3.5" />}
                  {session?.paused ? 'Resume' : 'Pause'}
                </button>
                <button type="button" className={TOOL_BUTTON} title="Stop session without marking done" onClick={stop}>
                  <Square className="h-3.5 w-3.5" />
                  Stop
                </button>
                <button type="button" className={TOOL_BUTTON} title="Skip (N)" aria-keyshortcuts="N" onClick={skip}>
                  <SkipForward className="h-3.5 w-3.5" />
                  Skip
                </button>
                <button
                  type="button"
                  className={cn(TOOL_BUTTON, 'bg-accent text-on-accent hover:bg-accent hover:text-on-accent hover:brightness-110')}
                  title="Done (Enter)"
                  aria-keyshortcuts="Enter"
                  onClick={done}
                >
                  <Check className="h-3.5 w-3.5" />
                  Done
                </button>
                <Popover.Root open={breakMenuOpen} onOpenChange={setBreakMenuOpen}>
                  <Popover.Trigger className={TOOL_BUTTON} title="Take a break" aria-label="Take a break">
                    <Coffee className="h-3.5 w-3.5" />
                    <ChevronDown className="h-3 w-3" />
                  </Popover.Trigger>
                  <Popover.Portal>
                    <Popover.Content align="end" sideOffset={4} className={MENU_CLASS}>
                      {BREAK_MINUTES.map((m) => (
                        <button key={m} type="button" className={MENU_ITEM_CLASS} onClick={() => takeBreak(m)}>
                          {m} min break
                        </button>
                      ))}
                    </Popover.Content>
                  </Popover.Portal>
                </Popover.Root>
              </motion.div>
            ) : (
              <motion.div
                key="meta"
                className="mt-2 flex items-center gap-2 overflow-hidden text-xs text-text-dim"
                initial={{ height: 0, opacity: 0 }}
                animate={{ height: 'auto', opacity: 1 }}
                exit={{ height: 0, opacity: 0 }}
                transition={{ duration: 0.15, ease: EASE }}
              >
                {project(active) && <ColorDot color={project(active)!.color} size={8} />}
                <span className="min-w-0 flex-1 truncate">{project(active)?.name ?? '-'}</span>
                {active.estimated_minutes ? (
                  <span className="rounded bg-bg-card px-1.5 py-0.5 tabular-nums">{formatMinutes(active.estimated_minutes)}</span>
                ) : null}
              </motion.div>
            )}
          </AnimatePresence>
        </div>
      )}

      <div className="flex flex-col gap-1">
        {f.pending.map((t) => (
          <div key={t.id} className="flex flex-col gap-1">
            <MiniTaskRow
              task={t}
              project={project(t)}
              onClick={() => start(t)}
              onComplete={() => ignore(useTasksStore.getState().complete(t.id))}
              onEdit={() => setEditing(t)}
              counts={childCounts[t.id]}
              expanded={expanded.has(t.id)}
              onToggleExpand={() => toggleExpand(t.id)}
            />
            {expanded.has(t.id) &&
              (childrenByParent[t.id] ?? []).map((c) => (
                <MiniTaskRow
                  key={c.id}
                  task={c}
                  project={project(c)}
                  onClick={() => start(c)}
                  onComplete={() => ignore(useTasksStore.getState().complete(c.id))}
                  onEdit={() => setEditing(c)}
                  expanded={false}
                  onToggleExpand={() => {}}
                  indent
                />
              ))}
          </div>
        ))}
        {f.pending.length === 0 && !active && (
          <div className="py-6 text-center text-sm text-text-faint">Nothing left to jolt.</div>
        )}
      </div>

      <MiniAddTask date="today" />

      {f.doneTasks.length > 0 && (
        <div>
          <button
            type="button"
            className="flex items-center gap-1 text-xs text-text-dim hover:text-text"
            aria-expanded={doneOpen}
            onClick={() => setDoneOpen(!doneOpen)}
          >
            {doneOpen ? <ChevronDown className="h-3.5 w-3.5" /> : <ChevronRight className="h-3.5 w-3.5" />}
            {f.doneTasks.length} Done
            {f.doneSeconds > 0 ? ` · ${doneTimeText(f.doneSeconds)}` : ''}
          </button>
          <AnimatePresence initial={false}>
            {doneOpen && (
              <motion.div
                className="overflow-hidden"
                initial={{ height: 0 }}
                animate={{ height: 'auto' }}
                exit={{ height: 0 }}
                transition={{ duration: 0.2, ease: EASE }}
              >
                {f.doneTasks.map((t) => (
                  <MiniDoneRow key={t.id} task={t} project={project(t)} />
                ))}
              </motion.div>
            )}
          </AnimatePresence>
        </div>
      )}

      <TaskDetailDialog task={editing} onClose={() => setEditing(null)} />
    </div>
  );
}
