import { useCallback, useEffect, useState } from 'react';

/**
 * Whether hover looks are held back in a navigation strip. After the screen changed (from the
 * palette, a key or a click), the item under a pointer that has not moved since would keep its
 * hover look and read as the chosen screen; it gets it back once the pointer moves over the strip.
 */
export function useRestingPointer(screenKey: string): { resting: boolean; onPointerMove: () => void } {
  const [resting, setResting] = useState(false);
  useEffect(() => setResting(true), [screenKey]);
  const onPointerMove = useCallback(() => setResting(false), []);
  return { resting, onPointerMove };
}
