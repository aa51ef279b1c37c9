// The settings screen's tables and pure rules: providers and their models, the theme snippet,
// shortcut recording and the export file names.
import { isHexColor } from '../../styles/theme';

export const SECTION_IDS = [
  'about', 'appearance', 'ai_provider', 'ai_behavior', 'integrations', 'timer', 'notifications', 'capture', 'floating',
  'shortcuts', 'data',
] as const;
export type SectionId = (typeof SECTION_IDS)[number];

export const PROVIDER_IDS = ['gemini', 'openai', 'anthropic', 'ollama', 'custom'] as const;
export type ProviderId = (typeof PROVIDER_IDS)[number];

export const PROVIDER_LABELS: Record<ProviderId, string> = {
  gemini: 'Google Gemini',
  openai: 'OpenAI',
  anthropic: 'Anthropic Claude',
  ollama: 'Ollama (local)',
  custom: 'Custom OpenAI-compatible',
};

export interface ModelOption {
  id: string;
  label: string;
}

const m = (id: string, label = id): ModelOption => ({ id, label });

export const PROVIDER_MODELS: Record<ProviderId, ModelOption[]> = {
  // "(legacy)" only where a stable model of the same kind has replaced it: 2.5 Flash is what a new
  // database starts with, and 2.5 Flash and Pro have no stable successor yet (only previews).
  gemini: [
    m('gemini-3.1-flash-lite', 'gemini-3.1-flash-lite (stable, recommended)'),
    m('gemini-3-flash-preview'),
    m('gemini-3.1-pro-preview'),
    m('gemini-2.5-flash'),
    m('gemini-2.5-pro'),
    m('gemini-2.5-flash-lite', 'gemini-2.5-flash-lite (legacy)'),
  ],
  openai: [
    m('gpt-5.4-mini', 'gpt-5.4-mini (default)'),
    m('gpt-5.4'),
    m('gpt-5.4-nano'),
    m('gpt-4.1-mini'),
    m('gpt-4.1'),
    m('gpt-4o-mini'),
  ],
  anthropic: [
    m('claude-sonnet-4-6', 'claude-sonnet-4-6 (default)'),
    m('claude-opus-4-6'),
    m('claude-haiku-4-5'),
    m('claude-sonnet-5-6'),
    m('claude-opus-5-6'),
  ],
  ollama: [m('llama3.1'), m('llama3.2'), m('qwen2.5-coder'), m('mistral')],
  custom: [],
};

export const CUSTOM_MODEL = '__custom__';

export function asProvider(value: string | undefined): ProviderId {
  return (PROVIDER_IDS as readonly string[]).includes(value ?? '') ? (value as ProviderId) : 'gemini';
}

/** A stored model the provider does not list (or any model of the custom provider). */
export function isCustomModel(provider: ProviderId, model: string): boolean {
  if (provider === 'custom') return true;
  return model !== '' && !PROVIDER_MODELS[provider].some((o) => o.id === model);
}

// ---- theme snippet

export const THEME_KIND = 'quillo.theme';

export interface ThemeValues {
  mode: string;
  preset: string;
  accent: string;
}

export function themeJson(values: ThemeValues): string {
  return JSON.stringify({ kind: THEME_KIND, version: 1, mode: values.mode, preset: values.preset, accent: values.accent }, null, 2);
}

/**
 * The writes a pasted snippet asks for, in order; throws with the parser's message or
 * "Not a Quillo theme JSON".
 */
export function themeImportWrites(text: string): [string, string][] {
  const parsed: unknown = JSON.parse(text);
  const obj = parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  if (!obj || obj.kind !== THEME_KIND) throw new Error('Not a Quillo theme JSON');
  const text_ = (v: unknown) => (v === undefined || v === null ? '' : String(v));
  const writes: [string, string][] = [];
  if (text_(obj.mode) !== '') writes.push(['theme.mode', text_(obj.mode)]);
  if (text_(obj.preset) !== '') writes.push(['theme.preset', text_(obj.preset)]);
  writes.push(['theme.accent', text_(obj.accent)]);
  return writes;
}

/** What committing the accent field does: nothing, store a value, or refuse the text. */
export function accentCommit(typed: string, stored: string): { store: string } | 'keep' | 'invalid' {
  const t = typed.trim();
  if (t === stored) return 'keep';
  if (t === '') return stored === '' ? 'keep' : { store: '' };
  return isHexColor(t) ? { store: t } : 'invalid';
}

// ---- shortcuts

const NAMED_CODES = new Set([
  'Period', 'Comma', 'Slash', 'Backslash', 'Semicolon', 'Quote', 'Backquote', 'Minus', 'Equal', 'BracketLeft',
  'BracketRight', 'Space', 'Enter', 'Tab', 'Backspace', 'Delete', 'Escape', 'Home', 'End', 'PageUp', 'PageDown',
]);
const ARROWS: Record<string, string> = { ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right' };

/** The accelerator name of a pressed key, or null when it has none. */
export function keyEventToAccelerator(key: string, code: string): string | null {
  if (code.startsWith('Key')) return code.slice(3).toUpperCase();
  if (code.startsWith('Digit')) return code.slice(5);
  if (code.startsWith('Numpad')) return code;
  if (NAMED_CODES.has(code)) return code;
  if (code in ARROWS) return ARROWS[code];
  if (/^F\d{1,2}$/.test(code)) return code;
  if ([...key].length === 1) return key.toUpperCase();
  return null;
}

export interface KeyPress {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The accelerator a key press records, or null for a modifier alone or an unnamed key. */
export function acceleratorOf(e: KeyPress): string | null {
  if (['Meta', 'Control', 'Shift', 'Alt'].includes(e.key)) return null;
  const key = keyEventToAccelerator(e.key, e.code);
  if (!key) return null;
  const parts: string[] = [];
  if (e.ctrlKey) parts.push('CmdOrCtrl');
  // Super is a key of its own on Linux: recorded as Ctrl, Super+X would grab Ctrl+X everywhere.
  if (e.metaKey) parts.push('Super');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  parts.push(key);
  return parts.join('+');
}

/** The back end's rule for a key combination grabbed on the whole desktop, in its words. */
export const GLOBAL_SHORTCUT_RULE = 'a global shortcut needs Ctrl, Alt or Super; only a function key (F1 to F24) may be used alone';

/**
 * Why a recorded accelerator cannot be the global shortcut (a letter or Return alone would be lost
 * to every other program), or null when it can.
 */
export function globalShortcutProblem(accelerator: string): string | null {
  const parts = accelerator.split('+');
  const key = parts[parts.length - 1];
  if (parts.slice(0, -1).some((m) => m === 'CmdOrCtrl' || m === 'Alt' || m === 'Super')) return null;
  return /^F([1-9]|1\d|2[0-4])$/.test(key) ? null : GLOBAL_SHORTCUT_RULE;
}

// ---- exports

/** The current UTC date as YYYY-MM-DD. */
export function utcDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** Minutes in a number field to the stored seconds; a cleared field stores at least a minute. */
export function minutesToStoredSeconds(text: string): string {
  const n = Number(text);
  const minutes = Number.isFinite(n) && n >= 1 ? n : 1;
  return String(Math.round(minutes * 60));
}
