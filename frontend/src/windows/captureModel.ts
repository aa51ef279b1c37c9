// What the capture popover and the result window decide, apart from drawing: titles and previews
// of the captured text, where the project panel goes, and the steps of each save and skill run
// with the calls they make handed in, so every path can be tried without a window.
import type { CaptureNewNotePayload, CaptureNewTaskPayload, Note, NoteCreate, Project, ResultPayload, TaskCreate } from '../api/types';
import { ignoreFailure } from '../api/ignored';
import { errorMessage } from '../api/bridge';
import { closedAtCut, isolate } from '../lib/bidi';

/** Logical pixels. */
export const CAPTURE_LAYOUT = {
  pillHeight: 56,
  spaceUnderPill: 48,
  width: 420,
  baseHeight: 104,
  projectRow: 44,
  panelHeader: 34,
  panelSpacing: 18,
  gap: 8,
  panelMin: 160,
  panelMax: 520,
} as const;

/** Longest text that is its own title. */
export const TITLE_CHARS = 60;
const PREVIEW_CHARS = 48;
const FAILURE_CHARS = 80;
export const SKILL_FAILURE_MS = 3000;
export const SAVE_FAILURE_MS = 3000;
export const NO_VOICE_MS = 2000;
export const NO_VOICE_TEXT = 'Voice not supported in this build';

// Counted in characters, not UTF-16 units, so a cut never splits an emoji.
const chars = (text: string) => Array.from(text);
export const charCount = (text: string) => chars(text).length;
export const firstChars = (text: string, n: number) => chars(text).slice(0, n).join('');

/**
 * The first non-empty line, cut to 48 characters with "…"; a direction control the cut left open
 * is closed before the "…", which stays at the text's end.
 */
export function previewLine(text: string): string {
  const line = text.split(/\r?\n/).find((l) => l.trim() !== '') ?? '';
  return charCount(line) > PREVIEW_CHARS ? `${closedAtCut(firstChars(line, PREVIEW_CHARS))}…` : line;
}

/** Up to two upper-case initials of a project's name; "·" without a project. */
export function projectInitials(name: string | null | undefined): string {
  if (name == null) return '·';
  return name
    .split(/\s+/)
    .filter(Boolean)
    .map((part) => chars(part)[0])
    .slice(0, 2)
    .join('')
    .toUpperCase();
}

/** The project named exactly "Inbox", else the first one. */
export function defaultProject(projects: readonly Project[]): Project | undefined {
  return projects.find((p) => p.name === 'Inbox') ?? projects[0];
}

/** A task's title and notes from a text: short texts are their own title and need no notes. */
export async function titleFor(text: string, shortTitle: (text: string) => Promise<string>): Promise<string> {
  if (charCount(text) <= TITLE_CHARS) return text;
  try {
    return await shortTitle(text);
  } catch {
    return firstChars(text, TITLE_CHARS);
  }
}

export function taskFields(text: string, title: string): { title: string; notes: string | null } {
  const trimmed = title.trim();
  return {
    title: trimmed === '' ? firstChars(text, TITLE_CHARS) : trimmed,
    notes: charCount(text) > TITLE_CHARS ? text : null,
  };
}

/**
 * A note's title: its first line that is neither blank nor a heading, else the start of
 * `fallback`, else `lastResort`.
 */
export function noteTitle(content: string, fallback: string, lastResort: string): string {
  const line = content.split(/\r?\n/).find((l) => l.trim() !== '' && !l.startsWith('#'));
  if (line !== undefined) return firstChars(line, TITLE_CHARS).trim();
  const start = firstChars(fallback, TITLE_CHARS).trim();
  return start === '' ? lastResort : start;
}

/** The text while dictating: what was there before, then the final and the pending words. */
export function dictationText(base: string, finals: string, interims: string): string {
  const spoken = `${finals} ${interims}`.trim();
  return [base, spoken].filter((part) => part !== '').join(' ').trim();
}

// ---- the project panel ----

export interface PanelScreen {
  /** The window's outer top-left corner in physical pixels, or null when unknown. */
  outer: { x: number; y: number } | null;
  /** The window's monitor in physical pixels, or null when unknown. */
  monitor: { position: { x: number; y: number }; size: { width: number; height: number }; scale_factor: number } | null;
}

export interface PanelPlacement {
  above: boolean;
  /** The panel's own height, in the page's pixels. */
  height: number;
  /** The window's height (logical); its width is the pill's. */
  windowHeight: number;
  /** Where the window was (logical), to go back there when the panel closes. */
  from: { x: number; y: number };
  /** Where the window goes (logical). */
  to: { x: number; y: number };
}

export function desiredPanelHeight(projectCount: number): number {
  const L = CAPTURE_LAYOUT;
  return Math.min(L.panelMax, Math.max(L.panelMin, L.panelHeader + Math.max(1, projectCount) * L.projectRow + L.panelSpacing));
}

/** The pill's window alone at the page zoom `zoom` (logical pixels): its layout as much larger as its text. */
export function pillWindowSize(zoom: number): { width: number; height: number } {
  const z = usableZoom(zoom);
  return { width: CAPTURE_LAYOUT.width * z, height: CAPTURE_LAYOUT.baseHeight * z };
}

const usableZoom = (zoom: number) => (Number.isFinite(zoom) && zoom > 0 ? zoom : 1);

/**
 * Opens the panel on the side with room for it, else on the roomier side, and keeps the pill
 * where it is on the screen while the window grows around it. The layout is in the page's
 * pixels, each `zoom` logical ones (2 at 200 %).
 */
export function placePanel(projectCount: number, { outer, monitor }: PanelScreen, zoom = 1): PanelPlacement {
  const L = CAPTURE_LAYOUT;
  const z = usableZoom(zoom);
  const px = (n: number) => n * z;
  const desired = desiredPanelHeight(projectCount);
  const scale = monitor && monitor.scale_factor > 0 ? monitor.scale_factor : 1;
  const x = outer ? outer.x / scale : 100;
  const y = outer ? outer.y / scale : 100;
  const top = monitor ? monitor.position.y / scale : 0;
  const bottom = monitor ? (monitor.position.y + monitor.size.height) / scale : 2000;
  const below = bottom - (y + px(L.pillHeight)) - px(L.gap);
  const aboveSpace = y - top - px(L.gap);

  let above: boolean;
  let height: number;
  if (px(desired + L.gap) <= below) {
    above = false;
    height = desired;
  } else if (px(desired + L.gap) <= aboveSpace) {
    above = true;
    height = desired;
  } else {
    above = aboveSpace > below;
    height = Math.max(L.panelMin, (above ? aboveSpace : below) / z - L.gap);
  }
  const windowHeight = px(L.pillHeight + L.gap + height + 4);
  const newY = above ? Math.max(top + px(L.gap), y - px(L.gap + height + 4)) : Math.min(y, bottom - windowHeight - px(L.gap));
  return { above, height, windowHeight, from: { x, y }, to: { x, y: newY } };
}

// ---- the steps of each action ----

export type Outcome = { kind: 'done' } | { kind: 'skipped' } | { kind: 'failed'; message: string };

const DONE: Outcome = { kind: 'done' };
const SKIPPED: Outcome = { kind: 'skipped' };

/** A failure's text for the small status line, as the page shows failures, 80 characters at most. */
export function failureText(reason: unknown): string {
  return firstChars(errorMessage(reason), FAILURE_CHARS);
}

const failed = (prefix: string, reason: unknown): Outcome => ({ kind: 'failed', message: prefix + failureText(reason) });
const quietly = async (call: () => Promise<unknown>) => {
  try {
    await call();
  } catch (e) {
    ignoreFailure('capture', 'not worth keeping the user for', e);
  }
};

/** The calls the popover's actions make. */
export interface PopoverCalls {
  shortTitle(text: string): Promise<string>;
  formatNote(text: string): Promise<string>;
  createNote(input: NoteCreate): Promise<Note>;
  runSkill(id: string, text: string): Promise<string>;
  showResult(payload: ResultPayload): Promise<unknown>;
  surfaceMain(): Promise<unknown>;
  emitNewTask(seed: CaptureNewTaskPayload): Promise<unknown>;
  emitNewNote(note: CaptureNewNotePayload): Promise<unknown>;
  hide(): Promise<unknown>;
  /** The working face's status line. */
  status(text: string): void;
}

/**
 * Hands the text to the main window's task dialog. The task is made there; what can fail here
 * is the hand-over, which keeps the popover open.
 */
export async function saveAsTask(text: string, projectId: string | null, c: PopoverCalls): Promise<Outcome> {
  if (text.trim() === '') {
    await quietly(c.hide);
    return DONE;
  }
  c.status('Preparing task…');
  const seed = { ...taskFields(text, await titleFor(text, c.shortTitle)), project_id: projectId };
  await quietly(c.surfaceMain);
  try {
    await c.emitNewTask(seed);
  } catch (e) {
    return failed('Save failed: ', e);
  }
  await quietly(c.hide);
  return DONE;
}

/** Formats the text as a note (the raw text when the model fails) and saves it. */
export async function saveAsNote(text: string, projectId: string | null, c: PopoverCalls): Promise<Outcome> {
  if (text.trim() === '') {
    await quietly(c.hide);
    return DONE;
  }
  c.status('Formatting note…');
  let content: string;
  try {
    content = await c.formatNote(text);
  } catch {
    content = text;
  }
  let note: Note;
  try {
    note = await c.createNote({ project_id: projectId, title: noteTitle(content, text, 'Captured note'), content });
  } catch (e) {
    return failed('Save failed: ', e);
  }
  await quietly(c.surfaceMain);
  await quietly(() => c.emitNewNote({ id: note.id, project_id: note.project_id }));
  await quietly(c.hide);
  return DONE;
}

/** Runs a skill on the text and hands its answer to the result window. */
export async function runPopoverSkill(text: string, skill: { id: string; name: string }, c: PopoverCalls): Promise<Outcome> {
  if (text === '') return SKIPPED;
  c.status(`Running ${isolate(skill.name)}…`);
  try {
    const answer = await c.runSkill(skill.id, text);
    await c.showResult({ source: text, result: answer, label: skill.name });
  } catch (e) {
    return failed('Skill failed: ', e);
  }
  await quietly(c.hide);
  return DONE;
}

/** The calls the result window's saves make. */
export interface ResultCalls {
  shortTitle(text: string): Promise<string>;
  createTask(input: TaskCreate): Promise<unknown>;
  createNote(input: NoteCreate): Promise<unknown>;
  hide(): Promise<unknown>;
}

/** The answer as a task for today in the chosen project. */
export async function resultToTask(result: string, projectId: string | null, today: string, c: ResultCalls): Promise<Outcome> {
  if (result.trim() === '' || !projectId) return SKIPPED;
  const fields = taskFields(result, await titleFor(result, c.shortTitle));
  try {
    await c.createTask({ project_id: projectId, title: fields.title, notes: fields.notes, scheduled_for_date: today });
  } catch (e) {
    return failed('Save failed: ', e);
  }
  await quietly(c.hide);
  return DONE;
}

/** The answer as a note, titled by its first plain line. */
export async function resultToNote(result: string, label: string, projectId: string | null, c: ResultCalls): Promise<Outcome> {
  if (result.trim() === '') return SKIPPED;
  const title = noteTitle(result, result, label === '' ? 'Captured note' : label);
  try {
    await c.createNote({ project_id: projectId, title, content: result });
  } catch (e) {
    return failed('Save failed: ', e);
  }
  await quietly(c.hide);
  return DONE;
}
