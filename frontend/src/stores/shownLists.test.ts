import { describe, expect, it } from 'vitest';
import { ShownLists } from './shownLists';

describe('shown lists', () => {
  it('a list stays shown while any screen shows it; leaving twice counts once', () => {
    const s = new ShownLists();
    const first = s.show('a');
    const second = s.show('a');
    first();
    first();
    expect(s.has('a')).toBe(true);
    second();
    expect(s.has('a')).toBe(false);
  });

  it('wakes every waiting reader when a list is shown', async () => {
    const s = new ShownLists();
    const woke: string[] = [];
    void s.woken().then(() => woke.push('one'));
    void s.woken().then(() => woke.push('two'));
    await Promise.resolve();
    expect(woke).toEqual([]);
    s.show('b');
    await Promise.resolve();
    expect(woke.sort()).toEqual(['one', 'two']);
    // Nobody waits any more: waking again does nothing.
    s.wake();
  });
});
