import type { Task } from '../../../api/types';

/** A card's move to the column beside its own, as the project board offers it. */
export interface ColumnMove {
  label: 'Move to previous' | 'Move to next';
  run: (task: Task) => void;
}
