import { useEffect, useRef, useState } from 'react';
import { currentMonitor, outerPosition, setPosition, setSize } from '../../api/pageWindow';
import { CAPTURE_LAYOUT as L, placePanel } from '../captureModel';

// A window call that fails leaves the window as it is.
const ignore = () => {};

/**
 * The window grows and moves with the project panel, and goes back where it stood once the
 * panel closes; a failed window call changes nothing else. `stay` forgets where it stood: the
 * back end has just placed the window, and there it stays.
 */
export function usePanelPlacement(open: boolean, projectCount: number): { above: boolean; height: number; stay: () => void } {
  const [above, setAbove] = useState(false);
  const [height, setHeight] = useState(0);
  // Where the window stood before the panel moved it.
  const returnTo = useRef<{ x: number; y: number } | null>(null);

  useEffect(() => {
    let cancelled = false;
    if (!open) {
      setAbove(false);
      setHeight(0);
      setSize(L.width, L.baseHeight).catch(ignore);
      const back = returnTo.current;
      returnTo.current = null;
      if (back) setPosition(back.x, back.y).catch(ignore);
      return;
    }
    const orNull = <T,>(p: Promise<T>) => p.catch(() => null);
    void Promise.all([orNull(currentMonitor()), orNull(outerPosition())]).then(([monitor, outer]) => {
      if (cancelled) return;
      const place = placePanel(projectCount, { monitor, outer });
      returnTo.current ??= place.from;
      setAbove(place.above);
      setHeight(place.height);
      setSize(L.width, place.windowHeight).catch(ignore);
      setPosition(place.to.x, place.to.y).catch(ignore);
    });
    return () => {
      cancelled = true;
    };
  }, [open, projectCount]);

  const stay = () => {
    returnTo.current = null;
  };
  return { above, height, stay };
}
