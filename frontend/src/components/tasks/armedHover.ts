import { useMemo, useState } from 'react';
import { useHoveredTaskStore } from '../../stores/hoveredTaskStore';

/**
 * A task row's or card's pointer and focus handlers: the hover keys act on the task under the
 * pointer, and `armed` turns true once the pointer (or focus) first reaches it, so that menus
 * and tooltips mount only then and a long list stays cheap to draw.
 */
export function useArmedHover(taskId: string) {
  const [armed, setArmed] = useState(false);
  const handlers = useMemo(
    () => ({
      onPointerEnter: () => {
        setArmed(true);
        useHoveredTaskStore.getState().setHoveredTaskId(taskId);
      },
      onPointerLeave: () => useHoveredTaskStore.getState().setHoveredTaskId(null),
      onFocus: () => setArmed(true),
    }),
    [taskId],
  );
  return { armed, handlers };
}
