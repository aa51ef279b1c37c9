import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Handoff, readyWhen } from './noteHandoff';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const read = (name: string) => ({ name, unsubscribe: vi.fn(), settle: vi.fn() });

describe('a read handed ahead is ready', () => {
  /** A store of one number. */
  function store() {
    const listeners = new Set<(n: number) => void>();
    return {
      listeners,
      subscribe: (l: (n: number) => void) => (listeners.add(l), () => void listeners.delete(l)),
      set: (n: number) => listeners.forEach((l) => l(n)),
    };
  }

  it('once the state says so, listening no more', async () => {
    const s = store();
    let ready = false;
    void readyWhen(s.subscribe, (n) => n > 1, new Promise(() => undefined)).then(() => (ready = true));
    s.set(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(ready).toBe(false);
    s.set(2);
    await vi.advanceTimersByTimeAsync(0);
    expect(ready).toBe(true);
    expect(s.listeners.size).toBe(0);
  });

  it('once the read settled, even a failed one', async () => {
    const s = store();
    await expect(readyWhen(s.subscribe, () => false, Promise.reject(new Error('no list')))).resolves.toBeUndefined();
    expect(s.listeners.size).toBe(0);
  });
});

describe('a read handed to its screen', () => {
  it('the screen it fits takes it once, with its listeners left running', () => {
    const h = new Handoff<ReturnType<typeof read>>(1000);
    const r = read('inbox');
    const expired = vi.fn();
    h.begin('k', r, expired);
    expect(h.take((x) => x.name === 'other')).toBeNull();
    expect(h.take((x) => x.name === 'inbox')).toBe(r);
    expect(r.settle).toHaveBeenCalledTimes(1);
    expect(h.waiting()).toBeNull();
    expect(h.claim()).toBe(r);
    expect(h.claim()).toBeNull();
    vi.advanceTimersByTime(2000);
    expect(expired).not.toHaveBeenCalled();
    expect(r.unsubscribe).not.toHaveBeenCalled();
  });

  it('one no screen took in time is let go with its listeners ended; drop does the same at once', () => {
    const h = new Handoff<ReturnType<typeof read>>(1000);
    const late = read('late');
    const expired = vi.fn();
    h.begin('k', late, expired);
    vi.advanceTimersByTime(1000);
    expect([late.unsubscribe, late.settle, expired].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
    expect(h.take(() => true)).toBeNull();

    const dropped = read('dropped');
    h.begin('k', dropped, expired);
    h.drop();
    expect([dropped.unsubscribe, dropped.settle].map((f) => f.mock.calls.length)).toEqual([1, 1]);
    vi.advanceTimersByTime(2000);
    expect(expired).toHaveBeenCalledTimes(1);
  });
});
