import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useBoardDragging, useBoardSensors, useListSensors } from './boardDnd';

describe('the boards’ sensors', () => {
  it('stay the same between draws, so the cards are not told of a change that is none', () => {
    const { result, rerender } = renderHook(() => useBoardSensors());
    const first = result.current;
    rerender();
    expect(result.current).toBe(first);
  });

  it("stay the same between draws for a single list too, and pick up on Space", () => {
    const { result, rerender } = renderHook(() => useListSensors());
    const first = result.current;
    rerender();
    expect(result.current).toBe(first);
    expect(first.map((s) => (s.options as { keyboardCodes?: unknown }).keyboardCodes).filter(Boolean)).toEqual([
      { start: ['Space'], cancel: ['Escape'], end: ['Space', 'Enter'] },
    ]);
  });

  it('keep what a drag holds and its handlers the same between draws; a start holds the id and a cancel lets go', () => {
    const { result } = renderHook(() => useBoardDragging());
    const first = result.current;
    act(() => first.onDragStart({ active: { id: 'card-1' } } as never));
    expect(result.current.dragging).toBe('card-1');
    expect(result.current.sensors).toBe(first.sensors);
    expect(result.current.onDragStart).toBe(first.onDragStart);
    act(() => result.current.onDragCancel());
    expect(result.current.dragging).toBeNull();
  });
});
