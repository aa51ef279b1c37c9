import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RELEASE_QUIET_MS, releaseMemorySoon } from './releaseMemory';

describe('releaseMemorySoon', () => {
  const collect = vi.fn();
  beforeEach(() => {
    vi.useFakeTimers();
    collect.mockReset();
    (window as unknown as Record<string, unknown>).__quilloCollectGarbage = collect;
  });
  afterEach(() => {
    vi.useRealTimers();
    delete (window as unknown as Record<string, unknown>).__quilloCollectGarbage;
  });

  it('asks once, after the page has been quiet, however many screens were left', () => {
    releaseMemorySoon();
    vi.advanceTimersByTime(RELEASE_QUIET_MS - 1);
    releaseMemorySoon();
    vi.advanceTimersByTime(RELEASE_QUIET_MS - 1);
    expect(collect).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(collect).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10 * RELEASE_QUIET_MS);
    expect(collect).toHaveBeenCalledTimes(1);
  });

  it('waits while the user types or moves the pointer', () => {
    releaseMemorySoon();
    vi.advanceTimersByTime(RELEASE_QUIET_MS - 100);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    vi.advanceTimersByTime(200);
    expect(collect).not.toHaveBeenCalled();
    vi.advanceTimersByTime(RELEASE_QUIET_MS);
    expect(collect).toHaveBeenCalledTimes(1);
  });

  it('does nothing outside the app, where there is no collector', () => {
    delete (window as unknown as Record<string, unknown>).__quilloCollectGarbage;
    releaseMemorySoon();
    expect(() => vi.advanceTimersByTime(2 * RELEASE_QUIET_MS)).not.toThrow();
  });
});
