import type { Announcements, ScreenReaderInstructions } from '@dnd-kit/core';

// What a screen reader hears while something is dragged: titles and places in words, never ids.

export interface DragPlace {
  /** 1 for the first place; none when only the list is known (a task moved to another project). */
  position?: number;
  /** The list's name, as it is shown ("Today", a column's or a project's name). */
  list: string;
}

export interface DragWords {
  /** The dragged thing as said: a task's title in quotation marks, "the column "Work"". */
  nameOf: (id: string) => string | null;
  /** Where the thing with this id stands now. */
  placeOf: (id: string) => DragPlace | null;
  /** Where the dragged thing would land, dropped over `overId`. */
  dropPlaceOf: (activeId: string, overId: string) => DragPlace | null;
}

export const TASK_DRAG_INSTRUCTIONS: ScreenReaderInstructions = {
  draggable:
    'Enter opens the task, Delete deletes it, Tab goes through its buttons. To move it, press Space, then the arrow keys, then Space to drop it or Escape to put it back.',
};


/** The quoted title of a task, for the words below. */
export const quoted = (title: string) => `"${title}"`;

const at = (p: DragPlace) => (p.position === undefined ? p.list : `position ${p.position} of ${p.list}`);
const same = (a: DragPlace | null, b: DragPlace | null) =>
  !!a && !!b && a.list === b.list && (a.position === b.position || a.position === undefined || b.position === undefined);

export function dragAnnouncements(words: DragWords): Announcements {
  const name = (id: string | number) => words.nameOf(String(id)) ?? 'The item';
  return {
    onDragStart({ active }) {
      const from = words.placeOf(String(active.id));
      return `Picked up ${name(active.id)}${from ? ` at ${at(from)}` : ''}.`;
    },
    onDragOver({ active, over }) {
      const to = over ? words.dropPlaceOf(String(active.id), String(over.id)) : null;
      return to ? `${name(active.id)} is over ${at(to)}.` : `${name(active.id)} is not over a place it can go.`;
    },
    onDragEnd({ active, over }) {
      const from = words.placeOf(String(active.id));
      const to = over ? words.dropPlaceOf(String(active.id), String(over.id)) : null;
      if (!to || same(from, to)) return `${name(active.id)} stays${from ? ` at ${at(from)}` : ' where it was'}.`;
      return `Moved ${name(active.id)} to ${at(to)}.`;
    },
    onDragCancel({ active }) {
      const from = words.placeOf(String(active.id));
      return `Moving ${name(active.id)} was cancelled: it stays${from ? ` at ${at(from)}` : ' where it was'}.`;
    },
  };
}

export const BOARD_DRAG_INSTRUCTIONS: ScreenReaderInstructions = {
  draggable:
    'Enter opens the card, Delete deletes it, Tab goes through its buttons, Left and Right go to the next column. To move a card or a column, press Space, then the arrow keys, then Space to drop it or Escape to put it back.',
};

export const PROJECT_DRAG_INSTRUCTIONS: ScreenReaderInstructions = {
  draggable:
    'Enter opens the project, Tab goes through its tasks and buttons. To move the project, or a task onto another project, press Space, then the arrow keys, then Space to drop it or Escape to put it back.',
};
