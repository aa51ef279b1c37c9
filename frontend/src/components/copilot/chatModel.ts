// The co-pilot chat's pure rules: suggestions, proposal texts, in-app links in replies, message
// runs, history groups, the mascot's state and whether the chat can send.
import { differenceInCalendarDays, isSameDay, isValid, parseISO, subDays } from 'date-fns';
import type { ChatThread } from '../../api/types';
import { ignoreFailure } from '../../api/ignored';
import { monthYear, shortDayTime } from '../../lib/localDates';
import { isolate } from '../../lib/bidi';

export const CHAT_SUGGESTIONS = [
  'What should I work on first today?',
  'Add a 30-min task to call the client',
  'Snooze everything not urgent to tomorrow',
  'Start a 15 min break',
  'Create a new project for Acme',
] as const;

export const PRIORITY_LABELS: Record<number, string> = { 1: 'P1', 2: 'P2', 3: 'P3', 4: 'P4' };

type Preview = Record<string, unknown>;
const str = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
// The user's names and titles, isolated from the app's words around them.
const user = (v: unknown): string => isolate(str(v));
const quoted = (v: unknown) => `"${user(v)}"`;

const ACTION_PREVIEW_TEXTS: Record<string, (p: Preview) => string> = {
  archive_project: (p) => (p.archived === true ? `Archive project: ${user(p.name)}` : `Unarchive project: ${user(p.name)}`),
  delete_project: (p) => `Delete project ${quoted(p.name)} (all tasks lost)`,
  update_project: (p) => `Update project: ${user(p.name)}`,
  duplicate_task: (p) => `Duplicate task: ${user(p.title)}`,
  pin_task: (p) => (p.pinned === true ? `Pin task: ${user(p.title)}` : `Unpin task: ${user(p.title)}`),
  snooze_task: (p) => `Snooze ${quoted(p.title)}${p.until ? ` to ${str(p.until)}` : ' to backlog'}`,
  start_jolt: (p) => `Start jolt on ${quoted(p.title)} (${str(p.mode)})`,
  start_quick_break: (p) => `Take a ${str(p.minutes)}-min break`,
  enter_focus_mode: () => 'Enter focus mode',
  exit_focus_mode: () => 'Exit focus mode',
  save_note: (p) =>
    `Save note ${quoted(p.title)} -> ${p.project_name === null || p.project_name === undefined ? '(global)' : user(p.project_name)}`,
};

export const asPreview = (v: unknown): Preview =>
  v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Preview) : {};

/** The one-line text of a proposal, or null for the types shown as their preview's JSON. */
export function actionPreviewText(actionType: string, preview: unknown): string | null {
  const text = Object.hasOwn(ACTION_PREVIEW_TEXTS, actionType) ? ACTION_PREVIEW_TEXTS[actionType] : undefined;
  return text ? text(asPreview(preview)) : null;
}

/** The title of an applied entry: its preview's title, else its name, else the entry id. */
export function appliedTitle(entry: { id: string; preview: unknown }): string {
  const p = asPreview(entry.preview);
  if (typeof p.title === 'string' && p.title !== '') return p.title;
  if (typeof p.name === 'string' && p.name !== '') return p.name;
  return entry.id;
}

export interface NavLink {
  path: string;
  label: string;
}

const LINK_RE = /<quillo-link\s+path\s*=\s*(?:"([^"]*)"|'([^']*)')[^>]*>([\s\S]*?)<\/quillo-link\s*>/gi;

/** Splits a reply into its text and its in-app links; a link without path or label is dropped. */
export function parseNavLinks(content: string): { text: string; links: NavLink[] } {
  const pieces: string[] = [];
  const links: NavLink[] = [];
  let last = 0;
  for (const m of content.matchAll(LINK_RE)) {
    pieces.push(content.slice(last, m.index));
    last = m.index + m[0].length;
    const path = (m[1] ?? m[2] ?? '').trim().replace(/^\/+|\/+$/g, '');
    const label = m[3].trim();
    if (path !== '' && label !== '') links.push({ path, label });
  }
  pieces.push(content.slice(last));
  return { text: pieces.join('').trim(), links };
}

export type BubblePosition = 'single' | 'first' | 'middle' | 'last';

/** Where entry `n` stands in its run of same-speaker entries. */
export function bubblePosition(roles: readonly string[], n: number): BubblePosition {
  const p = n > 0 && roles[n - 1] === roles[n];
  const q = n < roles.length - 1 && roles[n + 1] === roles[n];
  if (p && q) return 'middle';
  if (q) return 'first';
  if (p) return 'last';
  return 'single';
}

export interface ThreadGroup {
  label: string;
  threads: ChatThread[];
}

/** The history's groups by last activity: Today, Yesterday, Previous 7 days, then by month. */
export function groupThreadsByDate(threads: readonly ChatThread[], search: string, now: Date): ThreadGroup[] {
  const q = search.trim().toLowerCase();
  const shown = q === '' ? threads : threads.filter((t) => (t.title ?? '').toLowerCase().includes(q));
  const fixed: ThreadGroup[] = [
    { label: 'Today', threads: [] },
    { label: 'Yesterday', threads: [] },
    { label: 'Previous 7 days', threads: [] },
  ];
  const months = new Map<string, ChatThread[]>();
  const weekAgo = subDays(now, 7);
  for (const t of shown) {
    const at = parseISO(t.updated_at);
    if (!isValid(at)) continue;
    if (isSameDay(at, now)) fixed[0].threads.push(t);
    else if (differenceInCalendarDays(now, at) === 1) fixed[1].threads.push(t);
    else if (at >= weekAgo && at <= now) fixed[2].threads.push(t);
    else {
      const label = monthYear(at);
      const list = months.get(label);
      if (list) list.push(t);
      else months.set(label, [t]);
    }
  }
  const monthGroups = [...months].map(([label, list]) => ({ label, threads: list }));
  return [...fixed, ...monthGroups].filter((g) => g.threads.length > 0);
}

/** A thread's row text: its title, or when it has none the time it was started. */
export function threadLabel(thread: ChatThread): string {
  if (thread.title) return thread.title;
  const at = parseISO(thread.created_at);
  return isValid(at) ? shortDayTime(at) : thread.created_at;
}

export function deleteConfirmText(thread: Pick<ChatThread, 'title'> | null | undefined): string {
  const head = thread?.title ? `"${isolate(thread.title)}" will be permanently removed.` : 'This conversation will be permanently removed.';
  return `${head} This can't be undone.`;
}

export type MascotState = 'idle' | 'listening' | 'thinking' | 'speaking' | 'sharing';

export interface MascotInputs {
  ttsPlaying: boolean;
  streaming: string;
  busy: boolean;
  listening: boolean;
  transcribing: boolean;
  /** Only the full-screen stage shows sharing. */
  sharing?: boolean;
}

export function mascotState(s: MascotInputs): MascotState {
  if (s.ttsPlaying || s.streaming !== '') return 'speaking';
  if (s.busy) return 'thinking';
  if (s.listening) return 'listening';
  if (s.transcribing) return 'thinking';
  if (s.sharing) return 'sharing';
  return 'idle';
}

/** Providers whose key the chat needs; the local ones need none. */
const KEY_NAMES: Record<string, string> = { gemini: 'Gemini', openai: 'OpenAI', anthropic: 'Anthropic' };

export interface KeyState {
  /** The chosen provider can be called. */
  ready: boolean;
  /** The provider's name in the missing-key warning. */
  name: string;
}

export function chatKeyState(provider: string, has: { gemini: boolean; openai: boolean; anthropic: boolean }): KeyState {
  const p = provider === '' ? 'gemini' : provider;
  const name = KEY_NAMES[p];
  if (!name) return { ready: true, name: '' };
  return { ready: has[p as keyof typeof has], name };
}

// The image types each provider takes; the back end refuses the others before sending.
const IMAGE_TYPES: Record<string, string[]> = {
  gemini: ['image/png', 'image/jpeg', 'image/webp', 'image/heic', 'image/heif'],
  openai: ['image/png', 'image/jpeg', 'image/gif', 'image/webp'],
  custom: ['image/png', 'image/jpeg', 'image/gif', 'image/webp'],
  anthropic: ['image/png', 'image/jpeg', 'image/gif', 'image/webp'],
  ollama: ['image/png', 'image/jpeg', 'image/webp'],
};

const typeName = (mime: string) => {
  const sub = mime.replace(/^image\//, '');
  return sub === 'webp' ? 'WebP' : sub.toUpperCase();
};

export function takesImage(provider: string, mime: string): boolean {
  return (IMAGE_TYPES[provider === '' ? 'gemini' : provider] ?? IMAGE_TYPES.gemini).includes(mime);
}

/** What the panel says, before sending, of attached images the provider does not take; null when all go. */
export function imageTypesNotice(provider: string, attachments: readonly { name: string; mime_type: string }[]): string | null {
  const left = attachments.filter((a) => !takesImage(provider, a.mime_type));
  if (left.length === 0) return null;
  const types = IMAGE_TYPES[provider === '' ? 'gemini' : provider] ?? IMAGE_TYPES.gemini;
  const list = types.map(typeName);
  const names = list.length > 1 ? `${list.slice(0, -1).join(', ')} and ${list[list.length - 1]}` : list[0];
  const files = left.map((a) => a.name).join(', ');
  return `This provider takes ${names} images: ${files} ${left.length === 1 ? 'is' : 'are'} not sent.`;
}

export const SPEAK_REPLIES_KEY = 'quillo.voice.speakReplies';

export function readSpeakReplies(): boolean {
  try {
    return localStorage.getItem(SPEAK_REPLIES_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeSpeakReplies(on: boolean): void {
  try {
    localStorage.setItem(SPEAK_REPLIES_KEY, on ? '1' : '0');
  } catch (e) {
    ignoreFailure('chat-ui', 'a preference that cannot be kept is simply off next time', e);
  }
}

/** A file's bytes as base64 (what follows the comma of its data URL). */
export function readFileAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? '');
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}
