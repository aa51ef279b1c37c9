import * as Popover from '@radix-ui/react-popover';
import { AnimatePresence, motion } from 'framer-motion';
import { Check, ChevronDown, ChevronRight, Coffee, Maximize2, Pause, Play, SkipForward, Square } from 'lucide-react';
import { useState, type FocusEvent } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Project, Task } from '../../api/types';
import { formatClock } from '../../lib/formatClock';
import { formatMinutes } from '../tasks/format';
import { ColorDot } from '../ui/ColorDot';
import { PopoverPanel } from '../ui/PopoverPanel';
import type { useJoltControls, useMiniData } from './miniHooks';
import { MENU_ITEM_CLASS, MiniDoneRow } from './MiniParts';
import { BREAK_MINUTES, doneTimeText, stripLineWidth } from './miniModel';

export const EASE = [0.2, 0.8, 0.2, 1] as const;

export const HEADER_BUTTON =
  'flex h-7 w-7 items-center justify-center rounded-md text-text-dim hover:bg-bg-card hover:text-text';
const TOOL_BUTTON =
  'flex h-7 items-center gap-1 rounded-md px-1.5 text-xs font-medium text-text-dim hover:bg-bg-card hover:text-text';

type MiniData = ReturnType<typeof useMiniData>;
type JoltControls = ReturnType<typeof useJoltControls>;

/** The one-line strip: the running task, its clock and buttons, and the way back to the column. */
export function MiniStrip({ data, controls, onMaximize }: { data: MiniData; controls: JoltControls; onMaximize: () => void }) {
  const { figures: f, clock, session, project } = data;
  const active = f.activeTask;
  const clockClass = clock.over ? 'text-prio-p1' : undefined;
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
          <button type="button" className={HEADER_BUTTON} title={session?.paused ? 'Resume' : 'Pause'} aria-label={session?.paused ? 'Resume' : 'Pause'} onClick={controls.pauseOrResume}>
            {session?.paused ? <Play className="h-4 w-4" /> : <Pause className="h-4 w-4" />}
          </button>
          <button type="button" className={HEADER_BUTTON} title="Skip" aria-label="Skip" onClick={controls.skip}>
            <SkipForward className="h-4 w-4" />
          </button>
          <button type="button" className={HEADER_BUTTON} title="Done" aria-label="Done" onClick={controls.done}>
            <Check className="h-4 w-4" />
          </button>
        </>
      ) : (
        <span className="flex-1 text-sm text-text-faint">No active task</span>
      )}
      <button type="button" className={HEADER_BUTTON} title="Maximize" aria-label="Maximize" onClick={onMaximize}>
        <Maximize2 className="h-4 w-4" />
      </button>
      <div
        className="absolute bottom-0 left-0 h-0.5 bg-accent transition-[width] duration-1000 ease-linear"
        style={{ width: `${stripLineWidth(f.elapsed, f.target)}%`, opacity: f.running ? 1 : 0.4 }}
      />
    </div>
  );
}

/** The running task's card: its clock, and its buttons while the pointer or the focus is on it. */
export function ActiveCard({ active, data, controls }: { active: Task; data: MiniData; controls: JoltControls }) {
  const { figures: f, clock, session, mode, project } = data;
  const [cardHovered, setCardHovered] = useState(false);
  // The toolbar shows for the keyboard as for the pointer: while the card holds the focus.
  const [cardFocused, setCardFocused] = useState(false);
  const [breakMenuOpen, setBreakMenuOpen] = useState(false);
  const showToolbar = cardHovered || cardFocused || breakMenuOpen;
  const clockClass = clock.over ? 'text-prio-p1' : undefined;
  const takeBreak = (minutes: number) => {
    setBreakMenuOpen(false);
    controls.takeBreak(minutes);
  };
  return (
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
              onClick={controls.pauseOrResume}
            >
              {session?.paused ? <Play className="h-3.5 w-3.5" /> : <Pause className="h-3.5 w-3.5" />}
              {session?.paused ? 'Resume' : 'Pause'}
            </button>
            <button type="button" className={TOOL_BUTTON} title="Stop session without marking done" onClick={controls.stop}>
              <Square className="h-3.5 w-3.5" />
              Stop
            </button>
            <button type="button" className={TOOL_BUTTON} title="Skip (N)" aria-keyshortcuts="N" onClick={controls.skip}>
              <SkipForward className="h-3.5 w-3.5" />
              Skip
            </button>
            <button
              type="button"
              className={cn(TOOL_BUTTON, 'bg-accent text-on-accent hover:bg-accent hover:text-on-accent hover:brightness-110')}
              title="Done (Enter)"
              aria-keyshortcuts="Enter"
              onClick={controls.done}
            >
              <Check className="h-3.5 w-3.5" />
              Done
            </button>
            <Popover.Root open={breakMenuOpen} onOpenChange={setBreakMenuOpen}>
              <Popover.Trigger className={TOOL_BUTTON} title="Take a break" aria-label="Take a break">
                <Coffee className="h-3.5 w-3.5" />
                <ChevronDown className="h-3 w-3" />
              </Popover.Trigger>
              <PopoverPanel align="end" inset="menu" label="Take a break">
                {BREAK_MINUTES.map((m) => (
                  <button key={m} type="button" className={MENU_ITEM_CLASS} onClick={() => takeBreak(m)}>
                    {m} min break
                  </button>
                ))}
              </PopoverPanel>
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
            <span className="min-w-0 flex-1 truncate" dir="auto">{project(active)?.name ?? '-'}</span>
            {active.estimated_minutes ? (
              <span className="rounded bg-bg-card px-1.5 py-0.5 tabular-nums">{formatMinutes(active.estimated_minutes)}</span>
            ) : null}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}

/** The tasks done today, folded away until asked for. */
export function DoneSection({ doneTasks, doneSeconds, project }: { doneTasks: Task[]; doneSeconds: number; project: (t: Task) => Project | undefined }) {
  const [doneOpen, setDoneOpen] = useState(false);
  return (
    <div>
      <button
        type="button"
        className="flex items-center gap-1 text-xs text-text-dim hover:text-text"
        aria-expanded={doneOpen}
        onClick={() => setDoneOpen(!doneOpen)}
      >
        {doneOpen ? <ChevronDown className="h-3.5 w-3.5" /> : <ChevronRight className="h-3.5 w-3.5" />}
        {doneTasks.length} Done
        {doneSeconds > 0 ? ` · ${doneTimeText(doneSeconds)}` : ''}
      </button>
      <AnimatePresence initial={false}>
        {doneOpen && (
          <motion.div
            className="overflow-hidden"
            initial={{ height: 0 }}
            animate={{ height: 'auto' }}
            exit={{ height: 0 }}
            transition={{ duration: 0.2, ease: EASE }}
            role="list"
            aria-label="Done today"
          >
            {doneTasks.map((t) => (
              <MiniDoneRow key={t.id} task={t} project={project(t)} />
            ))}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
