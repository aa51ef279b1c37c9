import { renderHook } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { useStable } from './stable';

describe('useStable', () => {
  test('walks a value once: redraws with the same value reuse the last answer', () => {
    const reuse = vi.fn((prev: number[], next: number[]) => (prev.join() === next.join() ? prev : [...next]));
    const first = [1, 2];
    const { result, rerender } = renderHook(({ value }) => useStable(value, reuse), { initialProps: { value: first } });
    expect(result.current).toBe(first);

    const second = [1, 2, 3];
    rerender({ value: second });
    const answer = result.current;
    expect(answer).toEqual([1, 2, 3]);
    expect(answer).not.toBe(second);
    expect(reuse).toHaveBeenCalledTimes(1);

    // Redraws for other causes hand the same value in again.
    rerender({ value: second });
    rerender({ value: second });
    expect(result.current).toBe(answer);
    expect(reuse).toHaveBeenCalledTimes(1);

    // An equal list in a new array keeps the previous answer.
    rerender({ value: [1, 2, 3] });
    expect(result.current).toBe(answer);
    expect(reuse).toHaveBeenCalledTimes(2);
  });
});
