import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useBoardSensors } from './boardDnd';

describe('the boards’ sensors', () => {
  it('stay the same between draws, so the cards are not told of a change that is none', () => {
    const { result, rerender } = renderHook(() => useBoardSensors());
    const first = result.current;
    rerender();
    expect(result.current).toBe(first);
  });
});
