import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyInitialTheme, applyStoredTheme } from './storedTheme';

const root = document.documentElement;
const css = (name: string) => root.style.getPropertyValue(name);

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  root.removeAttribute('style');
  root.removeAttribute('data-theme');
  root.className = '';
});

describe('stored theme', () => {
  it('uses the mirrored settings (forest light) without the settings store', () => {
    localStorage.setItem('theme.mode', 'light');
    localStorage.setItem('theme.preset', 'forest');
    applyStoredTheme();
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(css('--bg')).toBe('#F6FAF7');
    expect(css('--accent')).toBe('#117E39');
  });

  it('defaults to the dark default theme when nothing is stored', () => {
    applyInitialTheme();
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(css('--bg')).toBe('#22222B');
  });

  it.each([
    ['', '#4ADE80'],
    ['teal', '#4ADE80'],
    ['#abc', '#4ADE80'],
    ['#22c55e', '#22c55e'],
  ])('a stored accent of %j gives %s', (accent, expected) => {
    localStorage.setItem('theme.preset', 'forest');
    localStorage.setItem('theme.accent', accent);
    applyStoredTheme();
    expect(css('--accent')).toBe(expected);
  });

  it('unreadable storage: defaults at load, no change later', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    applyInitialTheme();
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(css('--bg')).toBe('#22222B');

    root.setAttribute('data-theme', 'light');
    expect(() => applyStoredTheme()).not.toThrow();
    expect(root.getAttribute('data-theme')).toBe('light');
  });
});
