import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { underPointerFirst, useBoardDragging, useBoardSensors, useListSensors } from './boardDnd';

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

describe('where a dragged card lands', () => {
  // Two columns side by side; the card's box has drifted right of the pointer, as it does while
  // the board scrolls under a held card.
  const column = (id: string, left: number) => ({
    id,
    rect: { top: 100, bottom: 500, left, right: left + 260, width: 260, height: 400 },
  });
  const today = column('today', 700);
  const done = column('done', 972);
  const args = (pointer: { x: number; y: number } | null) =>
    ({
      active: { id: 'card-1' },
      collisionRect: { top: 280, bottom: 340, left: 980, right: 1240, width: 260, height: 60 },
      droppableRects: new Map([
        [today.id, today.rect],
        [done.id, done.rect],
      ]),
      droppableContainers: [today, done].map((c) => ({ id: c.id, rect: { current: c.rect }, data: { current: {} }, disabled: false, node: { current: null } })),
      pointerCoordinates: pointer,
    }) as never;

  it.each([
    ['the column under the pointer, not the one nearest the card’s drifted box', { x: 830, y: 300 }, 'today'],
    ['by key, without a pointer, the column nearest the card', null, 'done'],
    ['with the pointer over no column, the column nearest the card', { x: 1300, y: 50 }, 'done'],
  ])('is %s', (_what, pointer, want) => {
    expect(underPointerFirst(args(pointer))[0]?.id).toBe(want);
  });
});
