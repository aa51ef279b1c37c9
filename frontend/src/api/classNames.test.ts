import { describe, expect, it } from 'vitest';
import { mergeClassNames } from './classNames';

describe('mergeClassNames', () => {
  it.each([
    [['a', 'b'], 'a b'],
    [['a', false, null, undefined, '', 0, 'b'], 'a b'],
    [[['a', ['b']], { c: true, d: false }, 3], 'a b c 3'],
    [['px-2 py-1', 'px-4'], 'py-1 px-4'],
    [['bg-bg-soft', 'bg-accent'], 'bg-accent'],
    [['text-sm text-text-dim', { 'text-prio-p1': true }], 'text-sm text-prio-p1'],
  ])('%j → %j', (input, expected) => {
    expect(mergeClassNames(...(input as Parameters<typeof mergeClassNames>))).toBe(expected);
  });
});
