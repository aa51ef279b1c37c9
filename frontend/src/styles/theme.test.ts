import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyTheme, findPreset, resolveTheme, resolveThemeMode, THEME_PRESETS, watchSystemTheme } from './theme';

function systemPrefersDark(dark: boolean) {
  const listeners = new Set<(e: MediaQueryListEvent) => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, l: (e: MediaQueryListEvent) => void) => listeners.add(l),
    removeEventListener: (_: string, l: (e: MediaQueryListEvent) => void) => listeners.delete(l),
  };
  vi.stubGlobal('matchMedia', vi.fn(() => query));
  return {
    flip(next: boolean) {
      query.matches = next;
      listeners.forEach((l) => l({ matches: next } as MediaQueryListEvent));
    },
    listeners,
  };
}

const tokens = (mode: string, preset: string, accent?: string | null) =>
  Object.fromEntries(resolveTheme(mode, preset, accent).tokens);

afterEach(() => {
  vi.unstubAllGlobals();
  const root = document.documentElement;
  root.removeAttribute('style');
  root.removeAttribute('data-theme');
  root.className = '';
});

describe('resolveThemeMode', () => {
  it('follows the operating system for "system" only', () => {
    systemPrefersDark(true);
    expect(resolveThemeMode('system')).toBe('dark');
    systemPrefersDark(false);
    expect(resolveThemeMode('system')).toBe('light');
    expect(resolveThemeMode('dark')).toBe('dark');
    expect(resolveThemeMode('sepia')).toBe('sepia');
  });

  it('treats a page without the colour-scheme query as light', () => {
    vi.stubGlobal('matchMedia', undefined);
    expect(resolveThemeMode('system')).toBe('light');
  });
});

describe('resolveTheme', () => {
  it('system mode on a light desktop with ocean gives the ocean light palette', () => {
    systemPrefersDark(false);
    const theme = resolveTheme('system', 'ocean');
    expect(theme.resolved).toBe('light');
    expect(theme.dark).toBe(false);
    expect(tokens('system', 'ocean')).toMatchObject({
      '--bg': '#F4F9FE',
      '--accent': '#0272AB',
      '--rgb-ring': '0 0 0',
      '--selection-bg': 'rgba(2, 114, 171, 0.25)',
    });
  });

  it('an unknown or empty preset id falls back to the default preset', () => {
    expect(tokens('dark', 'neon')).toEqual(tokens('dark', 'default'));
    expect(tokens('light', '')).toEqual(tokens('light', 'default'));
  });

  it('any mode other than dark gets the light palette and is kept as the data-theme value', () => {
    const theme = resolveTheme('sepia', 'forest');
    expect(theme.resolved).toBe('sepia');
    expect(Object.fromEntries(theme.tokens)['--bg']).toBe(findPreset('forest').light.bg);
  });

  it.each([
    ['#ec4899', '#ec4899', 'rgba(236, 72, 153, 0.35)'],
    ['#EC4899', '#EC4899', 'rgba(236, 72, 153, 0.35)'],
    ['EC4899', '#5894F7', 'rgba(88, 148, 247, 0.35)'],
    ['#EC48', '#5894F7', 'rgba(88, 148, 247, 0.35)'],
    ['#F0F', '#5894F7', 'rgba(88, 148, 247, 0.35)'],
    ['#EC48G9', '#5894F7', 'rgba(88, 148, 247, 0.35)'],
    ['pink', '#5894F7', 'rgba(88, 148, 247, 0.35)'],
    [null, '#5894F7', 'rgba(88, 148, 247, 0.35)'],
  ])('accent %s in dark default gives %s and selection %s', (accent, expected, selection) => {
    const t = tokens('dark', 'default', accent);
    expect(t['--accent']).toBe(expected);
    expect(t['--selection-bg']).toBe(selection);
  });

  it('every preset has both palettes with the ring channels of its mode', () => {
    expect(THEME_PRESETS.map((p) => p.id)).toEqual(['default', 'aubergine', 'forest', 'ocean', 'orchid', 'glacier', 'sand']);
    for (const p of THEME_PRESETS) {
      expect(p.dark.rgbRing).toBe('255 255 255');
      expect(p.dark.rgbScrollbar).toBe('255 255 255');
      expect(p.light.rgbRing).toBe('0 0 0');
    }
  });
});

describe('applyTheme', () => {
  it('writes data-theme, the dark class and every token on the root', () => {
    const root = document.documentElement;
    applyTheme('dark', 'orchid');
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(root.classList.contains('dark')).toBe(true);
    expect(root.style.getPropertyValue('--bg')).toBe('#282A36');
    expect(root.style.getPropertyValue('--prio-p1')).toBe('#FF7575');
    expect(root.style.getPropertyValue('--selection-bg')).toBe('rgba(255, 121, 198, 0.35)');

    applyTheme('light', 'orchid');
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.classList.contains('dark')).toBe(false);
    expect(root.style.getPropertyValue('--bg')).toBe('#FAF8FB');
  });

  it('switching preset in dark mode replaces every token but keeps the accent override', () => {
    const root = document.documentElement;
    const names = resolveTheme('dark', 'forest').tokens.map(([n]) => n);
    applyTheme('dark', 'forest', '#14B8A6');
    const before = Object.fromEntries(names.map((n) => [n, root.style.getPropertyValue(n)]));
    applyTheme('dark', 'sand', '#14B8A6');
    const after = Object.fromEntries(names.map((n) => [n, root.style.getPropertyValue(n)]));
    expect(after).toEqual(tokens('dark', 'sand', '#14B8A6'));
    expect(after['--accent']).toBe('#14B8A6');
    for (const n of ['--bg', '--bg-soft', '--bg-card', '--line', '--text', '--prio-p3', '--prio-p4']) {
      expect(after[n]).not.toBe(before[n]);
    }
  });
});

describe('watchSystemTheme', () => {
  it('reports scheme changes until removed', () => {
    const system = systemPrefersDark(false);
    const seen: boolean[] = [];
    const stop = watchSystemTheme((dark) => seen.push(dark));
    system.flip(true);
    stop();
    system.flip(false);
    expect(seen).toEqual([true]);
    expect(system.listeners.size).toBe(0);
  });
});
