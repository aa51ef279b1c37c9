import { AnimatePresence, motion } from 'framer-motion';
import { Check, ChevronDown, ClipboardCheck, FileText, Folder, Loader2, Mic, MicOff, TriangleAlert, X, Zap, ZapOff } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, invoke } from '../api/client';
import { ignored } from '../api/ignored';
import { emit, useAppEvent } from '../api/events';
import { currentMonitor, onFocusChanged, outerPosition, setPosition, setSize } from '../api/pageWindow';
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
  defaultProject,
  dictationText,
  placePanel,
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

type Face = { kind: 'pick' } | { kind: 'working'; status: string; failed?: boolean };
const PICK: Face = { kind: 'pick' };
const FOCUS_LOSS_MS = 60;

const ignore = () => {};

// The page's speech recognition, where the web view offers one.
interface Recognition {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  onresult: ((e: { results: ArrayLike<ArrayLike<{ transcript: string }> & { isFinal: boolean }> }) => void) | null;
  onerror: (() => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}
type RecognitionClass = new () => Recognition;
function recognitionClass(): RecognitionClass | undefined {
  const w = window as unknown as { SpeechRecognition?: RecognitionClass; webkitSpeechRecognition?: RecognitionClass };
  return w.SpeechRecognition ?? w.webkitSpeechRecognition;
}

const calls = (status: (text: string) => void): PopoverCalls => ({
  shortTitle: (text) => invoke('ai_short_title', { text }),
  formatNote: (text) => invoke('ai_format_note', { text }),
  createNote: (input) => invoke('create_note', { input }),
  runSkill: (id, text) => invoke('run_skill', { id, text }),
  showResult: (payload) => invoke('show_result', payload),
  surfaceMain: () => invoke('surface_main_window'),
  emitNewTask: (seed) => emit('capture:new_task', seed),
  emitNewNote: (note) => emit('capture:new_note', note),
  hide: () => invoke('hide_capture'),
  status,
});

// What a press may start on the pill without moving the window.
const INTERACTIVE = 'button, a, input, textarea, select, [role="button"], [role="menuitem"], [contenteditable="true"]';

/**
 * A move handed to the window manager: its grab takes the focus from the page until the button is
 * released, and that loss is no leaving. Set from the press until "window:move_ended".
 */
let moving = false;

/** Whether a window-manager move of the pill is under way. */
export function pillMoving(): boolean {
  return moving;
}

/** The move is over (or never began). */
export function endPillMove(): void {
  moving = false;
}

/** A primary press on the pill's bare surface hands the window to the window manager to move. */
export function startDrag(e: { button: number; target: EventTarget | null; preventDefault: () => void }): void {
  if (e.button !== 0) return;
  if (e.target instanceof Element && e.target.closest(INTERACTIVE)) return;
  e.preventDefault();
  moving = true;
  api.startWindowDrag().catch((err: unknown) => {
    moving = false;
    ignored('capture', 'the pill stays where it is')(err);
  });
}

/** The capture window's root: a floating pill over a transparent window. */
export function CapturePopover() {
  const [text, setText] = useState('');
  const [face, setFace] = useState<Face>(PICK);
  const [opened, setOpened] = useState(false);
  const [projects, setProjects] = useState<Project[]>([]);
  const [projectId, setProjectId] = useState<string | null>(null);
  const [skills, setSkills] = useState<Skill[]>([]);
  const [panelOpen, setPanelOpen] = useState(false);
  const [panelAbove, setPanelAbove] = useState(false);
  const [panelHeight, setPanelHeight] = useState(0);
  const [autoCapture, setAutoCapture] = useState(true);
  const [dictating, setDictating] = useState(false);

  const faceRef = useRef(face);
  faceRef.current = face;
  const panelRef = useRef(panelOpen);
  panelRef.current = panelOpen;
  // Where the window stood before the panel moved it.
  const returnTo = useRef<{ x: number; y: number } | null>(null);
  const recognition = useRef<Recognition | null>(null);
  const faceTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // A hide waiting on a focus loss; a new opening cancels it (the loss belonged to the last one).
  const blurTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const hide = useCallback(() => void invoke('hide_capture').catch(ignore), []);

  const loadSkills = useCallback(() => {
    invoke('list_popover_skills').then(setSkills, ignore);
  }, []);

  useEffect(() => {
    invoke('get_settings').then((s) => setAutoCapture((s['capture.auto_on_copy'] ?? 'true') === 'true'), ignore);
    invoke('list_projects', { includeArchived: false }).then((list) => {
      setProjects(list);
      setProjectId(defaultProject(list)?.id ?? null);
    }, ignore);
    loadSkills();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      if (panelRef.current) setPanelOpen(false);
      else hide();
    };
    window.addEventListener('keydown', onKey);
    const stopFocus = onFocusChanged((focused) => {
      clearTimeout(blurTimer.current);
      // A running action keeps the popover up even without the focus, and so does a move.
      if (focused || faceRef.current.kind === 'working' || pillMoving()) return;
      blurTimer.current = setTimeout(() => {
        if (faceRef.current.kind !== 'working') hide();
      }, FOCUS_LOSS_MS);
    });
    return () => {
      window.removeEventListener('keydown', onKey);
      stopFocus();
      clearTimeout(blurTimer.current);
      clearTimeout(faceTimer.current);
      recognition.current?.stop();
    };
  }, [hide, loadSkills]);

  useAppEvent('capture:open', (payload) => {
    endPillMove();
    applyStoredTheme();
    clearTimeout(faceTimer.current);
    clearTimeout(blurTimer.current);
    setText(typeof payload === 'string' ? payload.trim() : '');
    setFace(PICK);
    setOpened(true);
    // The back end has just placed the window at the pointer: that is where it stays.
    returnTo.current = null;
    setPanelOpen(false);
  });
  useAppEvent('skill:changed', loadSkills);
  // Dropped where it is: it stays there, and goes only if the focus is elsewhere now.
  useAppEvent('window:move_ended', (label) => {
    if (label !== 'capture' || !pillMoving()) return;
    endPillMove();
    if (document.hasFocus() || faceRef.current.kind === 'working') return;
    clearTimeout(blurTimer.current);
    blurTimer.current = setTimeout(() => {
      if (!document.hasFocus() && faceRef.current.kind !== 'working') hide();
    }, FOCUS_LOSS_MS);
  });

  // The window grows and moves with the panel; a failed window call changes nothing else.
  const projectCount = projects.length;
  useEffect(() => {
    let cancelled = false;
    if (!panelOpen) {
      setPanelAbove(false);
      setPanelHeight(0);
      setSize(L.width, L.baseHeight).catch(ignore);
      const back = returnTo.current;
      returnTo.current = null;
      if (back) setPosition(back.x, back.y).catch(ignore);
      return;
    }
    const orNull = <T,>(p: Promise<T>) => p.catch(() => null);
    void Promise.all([orNull(currentMonitor()), orNull(outerPosition())]).then(([monitor, outer]) => {
      if (cancelled) return;
      const place = placePanel(projectCount, { monitor, outer });
      returnTo.current ??= place.from;
      setPanelAbove(place.above);
      setPanelHeight(place.height);
      setSize(L.width, place.windowHeight).catch(ignore);
      setPosition(place.to.x, place.to.y).catch(ignore);
    });
    return () => {
      cancelled = true;
    };
  }, [panelOpen, projectCount]);

  // Shows a passing message in place of the buttons, then the buttons again.
  const flash = (status: string, ms: number, failed = false) => {
    setFace({ kind: 'working', status, failed });
    clearTimeout(faceTimer.current);
    faceTimer.current = setTimeout(() => setFace(PICK), ms);
  };

  const run = async (action: (c: PopoverCalls) => Promise<Outcome>, failureMs: number) => {
    if (faceRef.current.kind === 'working') return;
    setPanelOpen(false);
    const outcome = await action(calls((status) => setFace({ kind: 'working', status })));
    if (outcome.kind === 'failed') flash(outcome.message, failureMs, true);
    else setFace(PICK);
  };

  const toggleAutoCapture = () => {
    const next = !autoCapture;
    setAutoCapture(next);
    invoke('update_settings', { patch: { 'capture.auto_on_copy': next ? 'true' : 'false' } }).catch(() => setAutoCapture(!next));
  };

  const toggleDictation = () => {
    if (dictating) {
      recognition.current?.stop();
      setDictating(false);
      return;
    }
    const Speech = recognitionClass();
    if (!Speech) {
      flash(NO_VOICE_TEXT, NO_VOICE_MS);
      return;
    }
    const r = new Speech();
    r.lang = 'en-US';
    r.continuous = true;
    r.interimResults = true;
    const base = text.trim();
    r.onresult = (e) => {
      const finals: string[] = [];
      const interims: string[] = [];
      for (const result of Array.from(e.results)) (result.isFinal ? finals : interims).push(result[0]?.transcript ?? '');
      setText(dictationText(base, finals.join(''), interims.join('')));
    };
    r.onerror = r.onend = () => {
      recognition.current = null;
      setDictating(false);
    };
    recognition.current = r;
    setDictating(true);
    try {
      r.start();
    } catch {
      recognition.current = null;
      setDictating(false);
    }
  };

  const selected = projects.find((p) => p.id === projectId) ?? null;
  const panel = (
    <AnimatePresence>
      {panelOpen && panelHeight > 0 && (
        <motion.div
          key="panel"
          data-testid="capture-panel"
          initial={{ opacity: 0, y: panelAbove ? 6 : -6, scale: 0.98 }}
          animate={{ opacity: 1, y: 0, scale: 1 }}
          exit={{ opacity: 0, y: panelAbove ? 6 : -6, scale: 0.98 }}
          transition={{ duration: 0.15 }}
          style={{ height: panelHeight }}
          className="mx-2 flex flex-col rounded-2xl bg-bg-soft p-2 text-sm text-text ring-soft"
        >
          <div className="flex items-center justify-between px-2 pb-2 text-xs text-text-dim">
            <span className="font-semibold">Send to project</span>
            <span>{projects.length}</span>
          </div>
          <div className="border-t border-line" />
          <div className="thin-scroll mt-1 min-h-0 flex-1 overflow-y-auto">
            {projects.length === 0 ? (
              <div className="px-2 py-3 text-text-faint">No projects yet.</div>
            ) : (
              projects.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  data-testid="capture-project"
                  onClick={() => {
                    setProjectId(p.id);
                    setPanelOpen(false);
                  }}
                  className="flex h-9 w-full items-center gap-2 rounded-lg px-2 text-left hover:bg-bg-card"
                >
                  <ColorDot color={p.color} />
                  <span className="flex-1 truncate">{p.name}</span>
                  {p.id === projectId && <Check className="h-4 w-4 text-accent" aria-label="Selected" />}
                </button>
              ))
            )}
          </div>
        </motion.div>
      )}
    </AnimatePresence>
  );

  let body: React.ReactNode;
  if (!opened) {
    body = (
      <span className="flex items-center gap-2 text-text-dim">
        <Loader2 className="h-4 w-4 animate-spin" aria-hidden /> Capturing…
      </span>
    );
  } else if (face.kind === 'working') {
    body = (
      <span data-testid="capture-status" role={face.failed ? 'alert' : 'status'} className="flex min-w-0 items-center gap-2 text-text-dim">
        {face.failed ? <TriangleAlert className="h-4 w-4 shrink-0 text-prio-p1" aria-hidden /> : <Loader2 className="h-4 w-4 shrink-0 animate-spin" aria-hidden />}
        <span className="truncate">{face.status}</span>
      </span>
    );
  } else if (text === '') {
    body = (
      <>
        <span className="flex-1 text-text-dim">{`Copy text first (${formatAccelerator(APP_KEYS.copy)}), then trigger capture.`}</span>
        <HintButton label="Close" onClick={hide} align="end">
          <X className="h-4 w-4" />
        </HintButton>
      </>
    );
  } else {
    body = (
      <>
        <HintButton
          label={selected ? `Project: ${selected.name}` : 'Pick a project'}
          ariaLabel="Project"
          testId="capture-project-button"
          align="start"
          onClick={() => setPanelOpen((open) => !open)}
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
        <span data-testid="capture-preview" title={text} className="min-w-0 flex-1 truncate px-1">
          {previewLine(text)}
        </span>
        <HintButton label="Save as task" hint="Lands in the picked project, scheduled today" onClick={() => void run((c) => saveAsTask(text, projectId, c), SAVE_FAILURE_MS)}>
          <ClipboardCheck className="h-4 w-4" />
        </HintButton>
        <HintButton label="Save as note" hint="AI-formats the text into clean markdown" onClick={() => void run((c) => saveAsNote(text, projectId, c), SAVE_FAILURE_MS)}>
          <FileText className="h-4 w-4" />
        </HintButton>
        {skills.map((s) => {
          const Icon = skillIcon(s.icon);
          return (
            <HintButton key={s.id} label={s.name} hint="Run AI skill on the captured text" onClick={() => void run((c) => runPopoverSkill(text, s, c), SKILL_FAILURE_MS)}>
              <Icon className="h-4 w-4" />
            </HintButton>
          );
        })}
        <HintButton
          label={dictating ? 'Stop dictation' : 'Dictate (voice → text)'}
          hint={dictating ? 'Click again to stop' : 'Speak; transcript appends here'}
          ariaLabel={dictating ? 'Stop dictation' : 'Start dictation'}
          onClick={toggleDictation}
          className={dictating ? 'text-prio-p1' : undefined}
        >
          {dictating ? <MicOff className="h-4 w-4" /> : <Mic className="h-4 w-4" />}
        </HintButton>
        <HintButton
          label={autoCapture ? 'Auto-capture is ON' : 'Auto-capture is OFF'}
          hint={autoCapture ? 'Click to stop popping up on every copy' : 'Click to resume showing on copy'}
          ariaLabel="Toggle auto capture"
          onClick={toggleAutoCapture}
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

  return (
    <div className="flex h-full w-full flex-col gap-2" data-testid="capture-popover" data-text={text}>
      {panelAbove && panel}
      <div
        data-testid="capture-pill"
        className="flex shrink-0 items-center gap-0.5 rounded-full bg-bg-soft px-2 text-sm text-text ring-soft"
        style={{ height: L.pillHeight }}
        onMouseDown={startDrag}
      >
        {body}
      </div>
      {!panelAbove && panel}
    </div>
  );
}
