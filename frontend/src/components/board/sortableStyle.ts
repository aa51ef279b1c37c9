import { CSS, type Transform } from '@dnd-kit/utilities';

/**
 * A sortable item's transform as CSS, or none where it does not move. While a drag goes on the
 * drag library hands every item an identity transform; set with its transition, that started a
 * transition on every mounted item at the start of each drag, each ticked and drawn again on
 * every frame until it ended.
 */
export function sortableTransform(transform: Transform | null): string | undefined {
  if (!transform) return undefined;
  if (transform.x === 0 && transform.y === 0 && transform.scaleX === 1 && transform.scaleY === 1) return undefined;
  return CSS.Transform.toString(transform);
}
