import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RELEASE_QUIET_MS, RELIEF_QUIET_MS, releaseMemorySoon } from './releaseMemory';

describe('releaseMemorySoon', () => {
  const collect = vi.fn();
  const relieve = vi.fn();
  const page = window as unknown as Record<string, unknown>;
  beforeEach(() => {
    vi.useFakeTimers();
    collect.mockReset();
    relieve.mockReset();
    page.__quilloCollectGarbage = collect;
    page.__quilloReleaseMemory = relieve;
  });
  afterEach(() => {
    vi.useRealTimers();
    delete page.__quilloCollectGarbage;
    delete page.__quilloReleaseMemory;
  });

  it('asks once, after the page has been quiet, however many screens were left', () => {
    releaseMemorySoon();
    vi.advanceTimersByTime(RELEASE_QUIET_MS - 1);
    releaseMemorySoon();
    vi.advanceTimersByTime(RELEASE_QUIET_MS - 1);
    expect(collect).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(collect).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10 * RELIEF_QUIET_MS);
    expect(collect).toHaveBeenCalledTimes(1);
  });

  it('asks for the relief once, after the longer quiet, and only after the collection', () => {
    releaseMemorySoon();
    vi.advanceTimersByTime(RELIEF_QUIET_MS - 1);
    expect(collect).toHaveBeenCalledTimes(1);
    expect(relieve).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(relieve).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10 * RELIEF_QUIET_MS);
    expect(relieve).toHaveBeenCalledTimes(1);
    expect(collect).toHaveBeenCalledTimes(1);
  });

  it("counts the relief's quiet from the last input, and starts over at a new screen", () => {
    releaseMemorySoon();
    vi.advanceTimersByTime(RELEASE_QUIET_MS + 1000);
    expect(collect).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event('pointermove'));
    vi.advanceTimersByTime(RELIEF_QUIET_MS - 1);
    expect(relieve).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(relieve).toHaveBeenCalledTimes(1);
    releaseMemorySoon();
    vi.advanceTimersByTime(RELIEF_QUIET_MS);
    expect(collect).toHaveBeenCalledTimes(2);
    expect(relieve).toHaveBeenCalledTimes(2);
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
    delete page.__quilloCollectGarbage;
    delete page.__quilloReleaseMemory;
    releaseMemorySoon();
    expect(() => vi.advanceTimersByTime(2 * RELIEF_QUIET_MS)).not.toThrow();
  });
});
