import { describe, expect, it, vi } from 'vitest';
import { faceWarmups, SCREEN_FACES } from './faceWarmup';

describe('faceWarmups', () => {
  it('lays each face out once, hidden from sight and from assistive technology, and leaves nothing behind', async () => {
    const before = document.body.innerHTML;
    const seen: string[] = [];
    const width = vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function (this: HTMLElement) {
      seen.push(`${this.style.fontSize} ${this.style.fontWeight} ${this.className} ${this.getAttribute('aria-hidden')} ${this.style.visibility} ${this.isConnected}`);
      return 0;
    });
    for (const step of faceWarmups()) await step();
    width.mockRestore();
    expect(seen).toHaveLength(SCREEN_FACES.length);
    expect(seen).toContain('14px 600  true hidden true');
    expect(seen).toContain('12px 400 font-mono true hidden true');
    expect(document.body.innerHTML).toBe(before);
  });
});
