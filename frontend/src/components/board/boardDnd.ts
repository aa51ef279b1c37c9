import {
  defaultDropAnimationSideEffects,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
  type DropAnimation,
} from '@dnd-kit/core';
import { sortableKeyboardCoordinates } from '@dnd-kit/sortable';

// What the boards' drag and drop share: how a drag starts (the project grid's too) and how a drop
// settles.

export const DROP_ANIMATION: DropAnimation = {
  duration: 260,
  easing: 'cubic-bezier(0.2,0.8,0.2,1)',
  sideEffects: defaultDropAnimationSideEffects({ styles: { active: { opacity: '0.4' } } }),
};

// Enter opens a card; Space picks it up.
export const PICK_UP_KEYS = { start: ['Space'], cancel: ['Escape'], end: ['Space', 'Enter'] };

// The same objects at every draw: new ones give new sensors, and with them every card and column
// of the board hears of a change and is drawn again, at each change of the tasks.
const POINTER_OPTIONS = { activationConstraint: { distance: 6 } };
const KEYBOARD_OPTIONS = { coordinateGetter: sortableKeyboardCoordinates, keyboardCodes: PICK_UP_KEYS };

/** A drag starts after 6 px with the button held, so that a click stays a click; or by Space. */
export function useBoardSensors() {
  return useSensors(useSensor(PointerSensor, POINTER_OPTIONS), useSensor(KeyboardSensor, KEYBOARD_OPTIONS));
}
