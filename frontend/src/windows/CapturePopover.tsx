import { AnimatePresence, MotionConfig, motion } from 'framer-motion';
import { Check, ChevronDown, ClipboardCheck, FileText, Folder, Loader2, Mic, MicOff, TriangleAlert, X, Zap, ZapOff } from 'lucide-react';
import { useCallback, useState } from 'react';
import { invoke } from '../api/client';
import { useAppEvent } from '../api/events';
import type { Project, Skill } from '../api/types';
import { applyStoredTheme } from '../lib/storedTheme';
import { ColorDot } from '../components/ui/ColorDot';
import { skillIcon } from '../screens/skills/skillIcons';
import {
  CAPTURE_LAYOUT as L,
  NO_VOICE_MS,
  NO_VOICE_TEXT,
  SAVE_FAILURE_MS,
  SKILL_FAILURE_MS,
  previewLine,
  projectInitials,
  runPopoverSkill,
  saveAsNote,
  saveAsTask,
  type Outcome,
  type PopoverCalls,
} from './captureModel';
import { HintButton } from './HintTooltip';
import { APP_KEYS, formatAccelerator } from '../lib/keyNames';
import { endPillMove, startDrag, useHideOnLeave } from './capture/pillWindow';
import { useCaptureChoices } from './capture/useCaptureChoices';
import { useDictation } from './capture/useDictation';
import { usePanelPlacement } from './capture/usePanelPlacement';
import { usePopoverFace, type Face } from './capture/usePopoverFace';
import { isolate } from '../lib/bidi';

const ignore = () => {};

/** The capture window's root: a floating pill over a transparent window. */
export function CapturePopover() {
  const [text, setText] = useState('');
  const [opened, setOpened] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  const choices = useCaptureChoices();
  const face = usePopoverFace();
  const placement = usePanelPlacement(panelOpen, choices.projects.length);
  const hide = useCallback(() => void invoke('hide_capture').catch(ignore), []);
  const cancelLeave = useHideOnLeave(hide, face.working, { open: panelOpen, close: () => setPanelOpen(false) });
  const dictation = useDictation(text, setText, () => face.flash(NO_VOICE_TEXT, NO_VOICE_MS));

  useAppEvent('capture:open', (payload) => {
    endPillMove();
    applyStoredTheme();
    face.pick();
    cancelLeave();
    setText(typeof payload === 'string' ? payload.trim() : '');
    setOpened(true);
    // The back end has just placed the window at the pointer: that is where it stays.
    placement.stay();
    setPanelOpen(false);
  });

  const panel = (
    <ProjectPanel
      open={panelOpen}
      above={placement.above}
      height={placement.height}
      projects={choices.projects}
      projectId={choices.projectId}
      onPick={(id) => {
        choices.setProjectId(id);
        setPanelOpen(false);
      }}
    />
  );
  return (
    <div className="flex h-full w-full flex-col gap-2" data-testid="capture-popover" data-text={text}>
      {placement.above && panel}
      <div
        data-testid="capture-pill"
        className="flex shrink-0 items-center gap-0.5 rounded-full bg-bg-soft px-2 text-sm text-text ring-soft"
        style={{ height: L.pillHeight }}
        onMouseDown={startDrag}
      >
        <PillBody
          opened={opened}
          face={face.face}
          text={text}
          selected={choices.selected}
          projectId={choices.projectId}
          skills={choices.skills}
          panelOpen={panelOpen}
          dictating={dictation.dictating}
          autoCapture={choices.autoCapture}
          onTogglePanel={() => setPanelOpen((open) => !open)}
          run={(action, failureMs) => void face.run(action, failureMs, () => setPanelOpen(false))}
          onDictate={dictation.toggle}
          onAutoCapture={choices.toggleAutoCapture}
          hide={hide}
        />
      </div>
      {!placement.above && panel}
    </div>
  );
}

/** The projects to send the text to, above or below the pill. */
function ProjectPanel({ open, above, height, projects, projectId, onPick }: {
  open: boolean;
  above: boolean;
  height: number;
  projects: Project[];
  projectId: string | null;
  onPick: (id: string) => void;
}) {
  return (
  <MotionConfig reducedMotion="user">
  <AnimatePresence>
    {open && height > 0 && (
      <motion.div
        key="panel"
        data-testid="capture-panel"
        initial={{ opacity: 0, y: above ? 6 : -6, scale: 0.98 }}
        animate={{ opacity: 1, y: 0, scale: 1 }}
        exit={{ opacity: 0, y: above ? 6 : -6, scale: 0.98 }}
        transition={{ duration: 0.15 }}
        style={{ height }}
        className="mx-2 flex flex-col rounded-2xl bg-bg-soft p-2 text-sm text-text ring-soft"
      >
        <div className="flex items-center justify-between px-2 pb-2 text-xs text-text-dim">
          <span className="font-semibold">Send to project</span>
          <span>{projects.length}</span>
        </div>
        <div className="border-t border-line" />
        <div className="mt-1 min-h-0 flex-1 overflow-y-auto">
          {projects.length === 0 ? (
            <div className="px-2 py-3 text-text-faint">No projects yet.</div>
          ) : (
            projects.map((p) => (
              <button
                key={p.id}
                type="button"
                data-testid="capture-project"
                onClick={() => onPick(p.id)}
                className="flex h-9 w-full items-center gap-2 rounded-lg px-2 text-left hover:bg-bg-card"
              >
                <ColorDot color={p.color} />
                <span className="flex-1 truncate" dir="auto">{p.name}</span>
                {p.id === projectId && <Check className="h-4 w-4 text-accent" aria-label="Selected" />}
              </button>
            ))
          )}
        </div>
      </motion.div>
    )}
  </AnimatePresence>
  </MotionConfig>
  );
}

interface PillBodyProps {
  opened: boolean;
  face: Face;
  text: string;
  selected: Project | null;
  projectId: string | null;
  skills: Skill[];
  panelOpen: boolean;
  dictating: boolean;
  autoCapture: boolean;
  onTogglePanel: () => void;
  run: (action: (c: PopoverCalls) => Promise<Outcome>, failureMs: number) => void;
  onDictate: () => void;
  onAutoCapture: () => void;
  hide: () => void;
}

/** The pill's content: waiting for text, an action's status, or the buttons for the text. */
function PillBody({ opened, face, text, selected, projectId, skills, panelOpen, dictating, autoCapture, onTogglePanel, run, onDictate, onAutoCapture, hide }: PillBodyProps) {
  if (!opened) {
    return (
      <span className="flex items-center gap-2 text-text-dim">
        <Loader2 className="h-4 w-4 animate-spin" aria-hidden /> Capturing…
      </span>
    );
  }
  if (face.kind === 'working') {
    return (
      <span data-testid="capture-status" role={face.failed ? 'alert' : 'status'} className="flex min-w-0 items-center gap-2 text-text-dim">
        {face.failed ? <TriangleAlert className="h-4 w-4 shrink-0 text-prio-p1" aria-hidden /> : <Loader2 className="h-4 w-4 shrink-0 animate-spin" aria-hidden />}
        <span className="truncate">{face.status}</span>
      </span>
    );
  }
  if (text === '') {
    return (
      <>
        <span className="flex-1 text-text-dim">{`Copy text first (${formatAccelerator(APP_KEYS.copy)}), then trigger capture.`}</span>
        <HintButton label="Close" onClick={hide} align="end">
          <X className="h-4 w-4" />
        </HintButton>
      </>
    );
  }
  return (
    <>
      <HintButton
        label={selected ? `Project: ${isolate(selected.name)}` : 'Pick a project'}
        ariaLabel="Project"
        testId="capture-project-button"
        align="start"
        onClick={onTogglePanel}
        className="gap-1"
      >
        {selected ? (
          <span
            className="flex h-5 min-w-5 items-center justify-center rounded px-1 text-[10px] font-bold"
            style={{ background: `color-mix(in srgb, ${selected.color} 20%, transparent)`, color: selected.color }}
          >
            {projectInitials(selected.name)}
          </span>
        ) : (
          <Folder className="h-4 w-4" />
        )}
        <ChevronDown className={`h-3 w-3 transition-transform ${panelOpen ? 'rotate-180' : ''}`} />
      </HintButton>
      {/* Its own direction: a Hebrew or Arabic text starts at the right and is cut at its end, on the left. */}
      <span data-testid="capture-preview" title={isolate(text)} dir="auto" className="min-w-0 flex-1 truncate px-1">
        {previewLine(text)}
      </span>
      <HintButton label="Save as task" hint="Lands in the picked project, scheduled today" onClick={() => run((c) => saveAsTask(text, projectId, c), SAVE_FAILURE_MS)}>
        <ClipboardCheck className="h-4 w-4" />
      </HintButton>
      <HintButton label="Save as note" hint="AI-formats the text into clean markdown" onClick={() => run((c) => saveAsNote(text, projectId, c), SAVE_FAILURE_MS)}>
        <FileText className="h-4 w-4" />
      </HintButton>
      {skills.map((s) => {
        const Icon = skillIcon(s.icon);
        return (
          <HintButton key={s.id} label={s.name} hint="Run AI skill on the captured text" onClick={() => run((c) => runPopoverSkill(text, s, c), SKILL_FAILURE_MS)}>
            <Icon className="h-4 w-4" />
          </HintButton>
        );
      })}
      <HintButton
        label={dictating ? 'Stop dictation' : 'Dictate (voice → text)'}
        hint={dictating ? 'Click again to stop' : 'Speak; transcript appends here'}
        ariaLabel={dictating ? 'Stop dictation' : 'Start dictation'}
        onClick={onDictate}
        className={dictating ? 'text-prio-p1' : undefined}
      >
        {dictating ? <MicOff className="h-4 w-4" /> : <Mic className="h-4 w-4" />}
      </HintButton>
      <HintButton
        label={autoCapture ? 'Auto-capture is ON' : 'Auto-capture is OFF'}
        hint={autoCapture ? 'Click to stop popping up on every copy' : 'Click to resume showing on copy'}
        ariaLabel="Toggle auto capture"
        onClick={onAutoCapture}
        className={autoCapture ? 'text-accent' : undefined}
      >
        {autoCapture ? <Zap className="h-4 w-4" /> : <ZapOff className="h-4 w-4" />}
      </HintButton>
      <HintButton label="Dismiss" hint="Esc" onClick={hide} align="end">
        <X className="h-4 w-4" />
      </HintButton>
    </>
  );
}
