// What a screen reader says for the things the page shows only by look: which row a button acts
// on, a priority's colour, a habit's day square.
import { isolate } from './bidi';
import { longDay } from './localDates';

/**
 * A row's title as it is said inside a button's name, isolated from the app's words around it:
 * the name is also the button's tooltip, where a right-to-left title (or one carrying a bidi
 * override) would otherwise reorder them.
 */
export const inQuotes = (title: string) => `"${isolate(title)}"`;

/** The names of a task row's buttons, each saying which task it acts on. */
export const taskActionNames = (title: string) => ({
  done: (done: boolean) => (done ? `Mark ${inQuotes(title)} not done` : `Mark ${inQuotes(title)} done`),
  pin: (pinned: boolean) => (pinned ? `Unpin ${inQuotes(title)}` : `Pin ${inQuotes(title)} to top`),
  more: `More for ${inQuotes(title)}`,
  select: (selected: boolean) => (selected ? `Deselect ${inQuotes(title)}` : `Select ${inQuotes(title)}`),
  subtasks: (expanded: boolean) => (expanded ? `Collapse the sub-tasks of ${inQuotes(title)}` : `Expand the sub-tasks of ${inQuotes(title)}`),
});

/** A priority as said: the stripe's colour in words. Priorities out of 1–4 count as 3, as drawn. */
export const priorityWords = (priority: number) => `priority ${priority >= 1 && priority <= 4 ? Math.trunc(priority) : 3}`;

/**
 * A habit's day square as heard: the day in words, whether it is today, and its state
 * ("Friday, December 25, today, done"). `date` is a local "yyyy-MM-dd".
 */
export function habitDayName(date: string, today: string, state: 'done' | 'not done' | 'not due'): string {
  const [y, m, d] = date.split('-').map(Number);
  const day = longDay(new Date(y, m - 1, d));
  return [day, date === today ? 'today' : null, state].filter(Boolean).join(', ');
}
