import { afterEach, describe, expect, it, vi } from 'vitest';
import { runWhenIdle } from './idleQueue';

afterEach(() => vi.useRealTimers());

describe('runWhenIdle', () => {
  it('starts each step only once the one before has settled, failed or not', async () => {
    vi.useFakeTimers();
    const log: string[] = [];
    let finishFirst: () => void = () => undefined;
    runWhenIdle([
      () => new Promise<void>((resolve) => {
        log.push('a');
        finishFirst = resolve;
      }),
      () => {
        log.push('b');
        return Promise.reject(new Error('no chunk'));
      },
      () => {
        log.push('c');
        return Promise.resolve();
      },
    ]);
    await vi.advanceTimersByTimeAsync(500);
    expect(log).toEqual(['a']);
    finishFirst();
    await vi.advanceTimersByTimeAsync(500);
    expect(log).toEqual(['a', 'b', 'c']);
  });

  it('a stop leaves the steps not yet started undone', async () => {
    vi.useFakeTimers();
    const second = vi.fn(() => Promise.resolve());
    const stop = runWhenIdle([() => Promise.resolve(), second]);
    await vi.advanceTimersByTimeAsync(60);
    stop();
    await vi.advanceTimersByTimeAsync(500);
    expect(second).not.toHaveBeenCalled();
  });
});
