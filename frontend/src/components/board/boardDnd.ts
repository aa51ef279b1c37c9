import {
  defaultDropAnimationSideEffects,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
  type DropAnimation,
} from '@dnd-kit/core';
import { sortableKeyboardCoordinates } from '@dnd-kit/sortable';

// What both boards' drag and drop share: how a drag starts and how a drop settles.

export const DROP_ANIMATION: DropAnimation = {
  duration: 260,
  easing: 'cubic-bezier(0.2,0.8,0.2,1)',
  sideEffects: defaultDropAnimationSideEffects({ styles: { active: { opacity: '0.4' } } }),
};

// Enter opens a card; Space picks it up.
const CARD_KEYS = { start: ['Space'], cancel: ['Escape'], end: ['Space', 'Enter'] };

/** A drag starts after 6 px with the button held, so that a click stays a click; or by Space. */
export function useBoardSensors() {
  return useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 6 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates, keyboardCodes: CARD_KEYS }),
  );
}
