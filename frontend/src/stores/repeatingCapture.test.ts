import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RepeatingCapture } from './repeatingCapture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Captures answered when the test says so. */
function gated() {
  const answers: Array<{ resolve: (n: number) => void; reject: (e: unknown) => void }> = [];
  const capture = vi.fn(() => new Promise<number>((resolve, reject) => answers.push({ resolve, reject })));
  return { capture, answers };
}

describe('a repeating capture', () => {
  it('captures at once and every interval, never two at a time', async () => {
    const { capture, answers } = gated();
    const took = vi.fn();
    const c = new RepeatingCapture<number>(100);
    c.start(capture, took, vi.fn());
    expect(capture).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(250);
    // The first is still on its way: no second one is sent.
    expect(capture).toHaveBeenCalledTimes(1);
    answers[0].resolve(1);
    await vi.advanceTimersByTimeAsync(100);
    expect(took.mock.calls).toEqual([[1]]);
    expect(capture).toHaveBeenCalledTimes(2);
    c.stop();
  });

  it('drops what a stopped run answers, failures included', async () => {
    const { capture, answers } = gated();
    const took = vi.fn();
    const failed = vi.fn();
    const c = new RepeatingCapture<number>(100);
    c.start(capture, took, failed);
    c.stop();
    answers[0].reject(new Error('gone'));
    c.start(capture, took, failed);
    answers[1].resolve(2);
    await vi.advanceTimersByTimeAsync(0);
    expect(failed).not.toHaveBeenCalled();
    expect(took.mock.calls).toEqual([[2]]);
    c.stop();
    await vi.advanceTimersByTimeAsync(500);
    expect(capture).toHaveBeenCalledTimes(2);
  });
});
