// Colour presets and the theme engine: every colour of the page comes from the tokens that
// applyTheme writes on the root element.

import { readableOn } from './contrast';

export type ThemeMode = 'dark' | 'light' | 'system';

export interface ThemePalette {
  bg: string;
  bgSoft: string;
  bgCard: string;
  line: string;
  text: string;
  textDim: string;
  textFaint: string;
  accent: string;
  prio: { p1: string; p2: string; p3: string; p4: string };
  rgbRing: string;
  rgbScrollbar: string;
}

export interface ThemePreset {
  id: string;
  label: string;
  dark: ThemePalette;
  light: ThemePalette;
}

type Row = [string, string, string, string, string, string, string, string, string, string, string, string];

function palette(row: Row, dark: boolean): ThemePalette {
  const [bg, bgSoft, bgCard, line, text, textDim, textFaint, accent, p1, p2, p3, p4] = row;
  const channels = dark ? '255 255 255' : '0 0 0';
  return {
    bg, bgSoft, bgCard, line, text, textDim, textFaint, accent,
    prio: { p1, p2, p3, p4 },
    rgbRing: channels,
    rgbScrollbar: channels,
  };
}

function preset(id: string, label: string, dark: Row, light: Row): ThemePreset {
  return { id, label, dark: palette(dark, true), light: palette(light, false) };
}

// Columns: bg, bg-soft, bg-card, line, text, text-dim, text-faint, accent, p1, p2, p3, p4.
// Every text colour reads at WCAG AA (4.5:1) on all three backgrounds; accent and priority
// colours also read as text on the window and panels (styles/contrast.test.ts checks them all).
export const THEME_PRESETS: readonly ThemePreset[] = [
  preset('default', 'Default',
    ['#22222B', '#2D2D37', '#383843', '#4A4A55', '#F1F1F5', '#B5B5BF', '#A1A1AA', '#5894F7', '#F87171', '#FBBF24', '#22D3EE', '#9CA3AF'],
    ['#FFFFFF', '#F5F5F7', '#EAEAEF', '#D5D5DD', '#1B1B22', '#4A4A55', '#696973', '#366FC5', '#D82525', '#B45309', '#0E7490', '#6A717F']),
  preset('aubergine', 'Aubergine',
    ['#2A1F33', '#352841', '#43334F', '#5A4670', '#F4ECFB', '#C7B7D9', '#AD9CBD', '#BB86FC', '#FB7185', '#FBBF24', '#67E8F9', '#A78BFA'],
    ['#FAF6FE', '#F1E9F9', '#E5D8F2', '#C6B0DE', '#2A1F33', '#574166', '#6C5B7D', '#7C3AED', '#CF2424', '#AD5009', '#0E7490', '#7C3AED']),
  preset('forest', 'Forest',
    ['#1A2520', '#243029', '#2F3D34', '#445A4C', '#ECF5EF', '#B3C7B9', '#98A79E', '#4ADE80', '#F87171', '#FBBF24', '#5EEAD4', '#94A3B8'],
    ['#F6FAF7', '#EAF2EC', '#D9E8DE', '#B7CFBE', '#1A2520', '#3F4F45', '#5A6961', '#117E39', '#D32424', '#B05109', '#0E7490', '#676D7B']),
  preset('ocean', 'Ocean',
    ['#0F1B2D', '#172742', '#1F3458', '#2F4A75', '#E6F0FB', '#A6BEDB', '#899EBA', '#38BDF8', '#F87171', '#FBBF24', '#22D3EE', '#94A3B8'],
    ['#F4F9FE', '#E5F0FB', '#D3E5F7', '#A8C5E4', '#0F1B2D', '#34506E', '#526783', '#0272AB', '#D12424', '#B05109', '#0E7490', '#666C7A']),
  preset('orchid', 'Orchid',
    ['#282A36', '#343746', '#44475A', '#6272A4', '#F8F8F2', '#BFC0C0', '#B4B5C5', '#FF79C6', '#FF7575', '#FFB86C', '#8BE9FD', '#BD93F9'],
    ['#FAF8FB', '#EFEAF3', '#E2DAEC', '#B7ABCB', '#282A36', '#4B4D5C', '#5D6078', '#B43A86', '#CF2424', '#AD5009', '#0E7490', '#7C3AED']),
  preset('glacier', 'Glacier',
    ['#2E3440', '#3B4252', '#434C5E', '#4C566A', '#ECEFF4', '#D8DEE9', '#B4BCC9', '#88C0D0', '#D89FA4', '#EBCB8B', '#8FBCBB', '#9AB0CB'],
    ['#ECEFF4', '#E5E9F0', '#D8DEE9', '#B8C0CD', '#2E3440', '#4C566A', '#5A6370', '#4E6B8F', '#A05159', '#8B6022', '#4E6B8F', '#626976']),
  preset('sand', 'Sand',
    ['#2A241D', '#352D24', '#43392E', '#5C4F40', '#F5EFE4', '#C9BEAC', '#ADA393', '#F59E0B', '#F87171', '#FBBF24', '#22D3EE', '#A8A29E'],
    ['#FBF7EE', '#F4EDDD', '#EAE0C8', '#C9B895', '#2A241D', '#5C4F40', '#6C6254', '#AD5009', '#D12424', '#AD5009', '#0E7490', '#716A66']),
];

export interface AccentSwatch {
  id: string;
  label: string;
  color: string;
}

export const ACCENT_SWATCHES: readonly AccentSwatch[] = [
  { id: 'blue', label: 'Blue', color: '#4F8EF7' },
  { id: 'purple', label: 'Purple', color: '#A855F7' },
  { id: 'pink', label: 'Pink', color: '#EC4899' },
  { id: 'red', label: 'Red', color: '#F87171' },
  { id: 'orange', label: 'Orange', color: '#FB923C' },
  { id: 'yellow', label: 'Yellow', color: '#FBBF24' },
  { id: 'green', label: 'Green', color: '#22C55E' },
  { id: 'teal', label: 'Teal', color: '#14B8A6' },
];

const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

function darkSchemeQuery(): MediaQueryList | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null;
  try {
    return window.matchMedia(DARK_SCHEME_QUERY);
  } catch {
    return null;
  }
}

/** "system" follows the operating system's colour scheme; any other mode is returned as is. */
export function resolveThemeMode(mode: string): string {
  if (mode !== 'system') return mode;
  return darkSchemeQuery()?.matches ? 'dark' : 'light';
}

export function isHexColor(value: string | null | undefined): value is string {
  return typeof value === 'string' && HEX_COLOR.test(value);
}

export function findPreset(id: string | null | undefined): ThemePreset {
  return THEME_PRESETS.find((p) => p.id === id) ?? THEME_PRESETS[0];
}

export interface ResolvedTheme {
  /** Value of the root's data-theme attribute; only "dark" gets the dark palette. */
  resolved: string;
  dark: boolean;
  /** Custom properties to set on the root element, in writing order. */
  tokens: [string, string][];
}

/** Warning amber, dark and light: the light one is darker so it reads on white. */
export const WARN_COLORS = { dark: '#FBBF24', light: '#A34B08' } as const;

function selectionColor(accent: string, dark: boolean): string {
  const r = parseInt(accent.slice(1, 3), 16);
  const g = parseInt(accent.slice(3, 5), 16);
  const b = parseInt(accent.slice(5, 7), 16);
  return `rgba(${r}, ${g}, ${b}, ${dark ? 0.35 : 0.25})`;
}

/** The palette and tokens a theme choice stands for, without touching the document. */
export function resolveTheme(mode: string, presetId: string, accent?: string | null): ResolvedTheme {
  const resolved = resolveThemeMode(mode);
  const dark = resolved === 'dark';
  const pal = dark ? findPreset(presetId).dark : findPreset(presetId).light;
  const accentColor = isHexColor(accent) ? accent : pal.accent;
  return {
    resolved,
    dark,
    tokens: [
      ['--bg', pal.bg],
      ['--bg-soft', pal.bgSoft],
      ['--bg-card', pal.bgCard],
      ['--line', pal.line],
      ['--text', pal.text],
      ['--text-dim', pal.textDim],
      ['--text-faint', pal.textFaint],
      ['--accent', accentColor],
      ['--prio-p1', pal.prio.p1],
      ['--prio-p2', pal.prio.p2],
      ['--prio-p3', pal.prio.p3],
      ['--prio-p4', pal.prio.p4],
      ['--rgb-ring', pal.rgbRing],
      ['--rgb-scrollbar', pal.rgbScrollbar],
      ['--selection-bg', selectionColor(accentColor, dark)],
      ['--on-accent', readableOn(accentColor, dark ? pal.bg : pal.text)],
      ['--warn', dark ? WARN_COLORS.dark : WARN_COLORS.light],
    ],
  };
}

/** Writes the theme's tokens on the root element (CSSOM only, so no inline style text). */
export function applyTheme(
  mode: string,
  presetId: string,
  accent?: string | null,
  root: HTMLElement = document.documentElement,
): void {
  const theme = resolveTheme(mode, presetId, accent);
  root.setAttribute('data-theme', theme.resolved);
  root.classList.toggle('dark', theme.dark);
  // Native parts (spin buttons, pickers, scroll bars) are drawn in the theme's scheme.
  root.style.colorScheme = theme.dark ? 'dark' : 'light';
  for (const [name, value] of theme.tokens) root.style.setProperty(name, value);
}

/** Calls back whenever the operating system switches between light and dark. */
export function watchSystemTheme(callback: (dark: boolean) => void): () => void {
  const query = darkSchemeQuery();
  if (!query) return () => {};
  const onChange = (e: MediaQueryListEvent) => callback(e.matches);
  if (typeof query.addEventListener === 'function') {
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }
  query.addListener(onChange);
  return () => query.removeListener(onChange);
}
