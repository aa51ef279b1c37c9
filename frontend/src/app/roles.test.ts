import { afterEach, describe, expect, it } from 'vitest';
import { adjustPageForRole, parseWindowRole } from './roles';

describe('parseWindowRole', () => {
  it.each([
    ['', 'main'],
    ['?w=main', 'main'],
    ['?w=capture', 'capture'],
    ['?w=result', 'result'],
    ['?w=MAIN', 'main'],
    ['?w=Capture', 'main'],
    ['?w=settings', 'main'],
    ['?w=', 'main'],
    ['?x=1&w=result', 'result'],
  ])('%j is the %s window', (search, role) => {
    expect(parseWindowRole(search)).toBe(role);
  });
});

describe('adjustPageForRole', () => {
  const els = () => [document.documentElement, document.body];
  afterEach(() => els().forEach((el) => el.removeAttribute('style')));

  it('capture: no page scrolling and a transparent page', () => {
    adjustPageForRole('capture');
    for (const el of els()) {
      expect(el.style.overflow).toBe('hidden');
      expect(el.style.background).toBe('transparent');
    }
  });

  it('result: no page scrolling, background left to the theme', () => {
    adjustPageForRole('result');
    for (const el of els()) {
      expect(el.style.overflow).toBe('hidden');
      expect(el.style.background).toBe('');
    }
  });

  it('main: untouched', () => {
    adjustPageForRole('main');
    for (const el of els()) expect(el.getAttribute('style')).toBeNull();
  });
});
