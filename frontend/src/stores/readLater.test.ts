import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ReadLater } from './readLater';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('a read a moment later', () => {
  it('asks for the same key share one run, from the first ask', () => {
    const run = vi.fn();
    const later = new ReadLater<string>(100, run);
    later.ask('a');
    vi.advanceTimersByTime(60);
    later.ask('a');
    vi.advanceTimersByTime(40);
    expect(run.mock.calls).toEqual([['a']]);
    // Once run, the next ask starts another.
    later.ask('a');
    vi.advanceTimersByTime(100);
    expect(run).toHaveBeenCalledTimes(2);
  });

  it('an ask for another key replaces the waiting one; cancel drops it', () => {
    const run = vi.fn();
    const later = new ReadLater<string>(100, run);
    later.ask('a');
    later.ask('b');
    vi.advanceTimersByTime(100);
    expect(run.mock.calls).toEqual([['b']]);
    later.ask('c');
    later.cancel();
    vi.advanceTimersByTime(200);
    expect(run).toHaveBeenCalledTimes(1);
  });
});
