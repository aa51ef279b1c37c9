import { afterEach, describe, expect, it, vi } from 'vitest';
import { noteActivity, QUIET_MS, resetIdleQueueForTests, runWhenIdle } from './idleQueue';

afterEach(() => {
  vi.useRealTimers();
  resetIdleQueueForTests();
});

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
    let finishFirst: () => void = () => undefined;
    const first = vi.fn(() => new Promise<void>((resolve) => (finishFirst = resolve)));
    const stop = runWhenIdle([first, second]);
    await vi.advanceTimersByTimeAsync(200);
    expect(first).toHaveBeenCalledTimes(1);
    stop();
    finishFirst();
    await vi.advanceTimersByTimeAsync(500);
    expect(second).not.toHaveBeenCalled();
  });

  // Pauses between them kept a page's warm-up going for seconds after the first paint.
  it('runs short steps one after another without pausing between them', async () => {
    vi.useFakeTimers();
    const ran: number[] = [];
    const steps = Array.from({ length: 20 }, (_, i) => () => {
      ran.push(i);
      return Promise.resolve();
    });
    runWhenIdle(steps);
    await vi.advanceTimersByTimeAsync(150);
    expect(ran).toHaveLength(20);
  });
});

describe('runWhenIdle after a navigation', () => {
  it('holds its next step until the page has been quiet for a while, and a stop still holds', async () => {
    vi.useFakeTimers();
    const step = vi.fn(() => Promise.resolve());
    noteActivity();
    runWhenIdle([step]);
    await vi.advanceTimersByTimeAsync(QUIET_MS - 100);
    expect(step).not.toHaveBeenCalled();
    // Another navigation meanwhile puts it off again.
    noteActivity();
    await vi.advanceTimersByTimeAsync(QUIET_MS - 50);
    expect(step).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(100);
    expect(step).toHaveBeenCalledTimes(1);

    const held = vi.fn(() => Promise.resolve());
    noteActivity();
    const stop = runWhenIdle([held]);
    await vi.advanceTimersByTimeAsync(100);
    stop();
    await vi.advanceTimersByTimeAsync(QUIET_MS * 2);
    expect(held).not.toHaveBeenCalled();
  });
});

describe('runWhenIdle after a press', () => {
  it('holds its next step after a key or button press as after a navigation', async () => {
    vi.useFakeTimers();
    for (const press of [() => window.dispatchEvent(new Event('pointerdown')), () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }))]) {
      resetIdleQueueForTests();
      const step = vi.fn(() => Promise.resolve());
      press();
      const stop = runWhenIdle([step]);
      await vi.advanceTimersByTimeAsync(QUIET_MS - 100);
      expect(step).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(200);
      expect(step).toHaveBeenCalledTimes(1);
      stop();
    }
  });
});
