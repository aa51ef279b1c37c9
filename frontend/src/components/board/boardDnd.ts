import {
  closestCenter,
  defaultDropAnimationSideEffects,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragStartEvent,
  type DropAnimation,
  type KeyboardCoordinateGetter,
  type UniqueIdentifier,
} from '@dnd-kit/core';
import { sortableKeyboardCoordinates } from '@dnd-kit/sortable';
import { useCallback, useState } from 'react';

// What the boards' drag and drop share: how a drag starts (the project grid's too) and how a drop
// settles.

export const DROP_ANIMATION: DropAnimation = {
  duration: 260,
  easing: 'cubic-bezier(0.2,0.8,0.2,1)',
  sideEffects: defaultDropAnimationSideEffects({ styles: { active: { opacity: '0.4' } } }),
};

/**
 * The sortable lists' key moves, where Left and Right go to the next column: only places that
 * begin past the middle of what is held count. The held card is drawn a little larger than the
 * cards, so the card under it in its own column counted as being to its right.
 */
export const boardKeyboardCoordinates: KeyboardCoordinateGetter = (event, args) => {
  const { collisionRect, droppableRects, droppableContainers } = args.context;
  const across = event.code === 'ArrowLeft' || event.code === 'ArrowRight';
  if (!across || !collisionRect) return sortableKeyboardCoordinates(event, args);
  const middle = collisionRect.left + collisionRect.width / 2;
  const beyond = (id: UniqueIdentifier) => {
    const rect = droppableRects.get(id);
    return !!rect && (event.code === 'ArrowRight' ? rect.left > middle : rect.left + rect.width < middle);
  };
  const containers = new Proxy(droppableContainers, {
    get(target, prop) {
      if (prop === 'getEnabled') return () => target.getEnabled().filter((c) => beyond(c.id));
      const value = Reflect.get(target, prop, target);
      return typeof value === 'function' ? value.bind(target) : value;
    },
  });
  return sortableKeyboardCoordinates(event, { ...args, context: { ...args.context, droppableContainers: containers } });
};

/**
 * Where a dragged card lands: what the pointer is over, as the person sees it. The card's own
 * box drifts from the pointer while its board scrolls under it (near an edge), and the nearest
 * centre to that box could be the next column: a card let go over Today went to Done. Dragged by
 * key there is no pointer, and the nearest centre decides.
 */
export const underPointerFirst: CollisionDetection = (args) => {
  const under = pointerWithin(args);
  return under.length > 0 ? under : closestCenter(args);
};

// Enter opens a card; Space picks it up.
export const PICK_UP_KEYS = { start: ['Space'], cancel: ['Escape'], end: ['Space', 'Enter'] };

// The same objects at every draw: new ones give new sensors, and with them every card and column
// of the board hears of a change and is drawn again, at each change of the tasks.
const POINTER_OPTIONS = { activationConstraint: { distance: 6 } };
const KEYBOARD_OPTIONS = { coordinateGetter: boardKeyboardCoordinates, keyboardCodes: PICK_UP_KEYS };
const LIST_KEYBOARD_OPTIONS = { coordinateGetter: sortableKeyboardCoordinates, keyboardCodes: PICK_UP_KEYS };

/** A drag starts after 6 px with the button held, so that a click stays a click; or by Space. */
export function useBoardSensors() {
  return useSensors(useSensor(PointerSensor, POINTER_OPTIONS), useSensor(KeyboardSensor, KEYBOARD_OPTIONS));
}

/** The same start for a single list, whose key moves go up and down only. */
export function useListSensors() {
  return useSensors(useSensor(PointerSensor, POINTER_OPTIONS), useSensor(KeyboardSensor, LIST_KEYBOARD_OPTIONS));
}

/**
 * What a board knows of a drag while it lasts: the id held, the sensors, and the start and cancel
 * handlers, all the same objects at every draw. The board's own drop handler clears `dragging`.
 */
export function useBoardDragging() {
  const [dragging, setDragging] = useState<string | null>(null);
  const sensors = useBoardSensors();
  const onDragStart = useCallback(({ active }: DragStartEvent) => setDragging(String(active.id)), []);
  const onDragCancel = useCallback(() => setDragging(null), []);
  return { dragging, setDragging, sensors, onDragStart, onDragCancel };
}
