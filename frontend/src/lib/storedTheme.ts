import { applyTheme } from '../styles/theme';
import { ignoreFailure } from '../api/ignored';

// The main window mirrors the theme settings into local storage under the same keys; the
// capture and result windows never load the settings and rely on this mirror alone.
export const THEME_STORAGE_KEYS = {
  mode: 'theme.mode',
  preset: 'theme.preset',
  accent: 'theme.accent',
} as const;

export interface StoredTheme {
  mode: string;
  preset: string;
  accent: string;
}

export const DEFAULT_STORED_THEME: StoredTheme = { mode: 'dark', preset: 'default', accent: '' };

/** Reads the mirrored theme; throws when local storage cannot be read at all. */
export function readStoredTheme(storage: Storage = window.localStorage): StoredTheme {
  return {
    mode: storage.getItem(THEME_STORAGE_KEYS.mode) ?? DEFAULT_STORED_THEME.mode,
    preset: storage.getItem(THEME_STORAGE_KEYS.preset) ?? DEFAULT_STORED_THEME.preset,
    accent: storage.getItem(THEME_STORAGE_KEYS.accent) ?? DEFAULT_STORED_THEME.accent,
  };
}

function apply(theme: StoredTheme): void {
  applyTheme(theme.mode, theme.preset, theme.accent === '' ? undefined : theme.accent);
}

/** Re-applies the mirrored theme; an unreadable storage leaves the theme as it was. */
export function applyStoredTheme(): void {
  let theme: StoredTheme;
  try {
    theme = readStoredTheme();
  } catch {
    return;
  }
  apply(theme);
}

/** At page load: the mirrored theme, or the defaults together when storage is unreadable. */
export function applyInitialTheme(): void {
  let theme = DEFAULT_STORED_THEME;
  try {
    theme = readStoredTheme();
  } catch (e) {
    ignoreFailure('theme', 'keep the defaults', e);
  }
  apply(theme);
}
