import { describe, expect, it, vi } from 'vitest';
import { sharedListeners } from './sharedListeners';

describe('shared listeners', () => {
  it('start with the first subscriber and end with the last, however often one ends', () => {
    const stop = vi.fn();
    const start = vi.fn(() => stop);
    const subscribe = sharedListeners(start);
    const a = subscribe();
    const b = subscribe();
    expect(start).toHaveBeenCalledTimes(1);
    a();
    a();
    expect(stop).not.toHaveBeenCalled();
    b();
    expect(stop).toHaveBeenCalledTimes(1);
    // A later subscriber starts them afresh.
    const c = subscribe();
    expect(start).toHaveBeenCalledTimes(2);
    c();
    expect(stop).toHaveBeenCalledTimes(2);
  });
});
