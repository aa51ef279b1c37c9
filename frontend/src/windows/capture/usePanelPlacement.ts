import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../api/client';
import { currentMonitor, outerPosition, setPosition, setSize } from '../../api/pageWindow';
import { pageZoomOf } from '../../stores/settingsStore';
import { pillWindowSize, placePanel } from '../captureModel';

// A window call that fails leaves the window as it is.
const ignore = () => {};

/**
 * The page zoom the back end keeps, as a factor: the page's layout is that much larger in the
 * window's logical pixels. A failed read counts as 100 %.
 */
const pageZoom = () =>
  invoke('get_settings')
    .then((s) => pageZoomOf(s ?? {}) / 100)
    .catch(() => 1);

/**
 * The window grows and moves with the project panel, and goes back where it stood once the
 * panel closes; its sizes follow the page zoom, so larger text is never cut off. A failed window
 * call changes nothing else. `stay` forgets where it stood: the back end has just placed the
 * window, and there it stays.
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
      const back = returnTo.current;
      returnTo.current = null;
      void pageZoom().then((zoom) => {
        if (cancelled) return;
        const pill = pillWindowSize(zoom);
        setSize(pill.width, pill.height).catch(ignore);
        if (back) setPosition(back.x, back.y).catch(ignore);
      });
      return () => {
        cancelled = true;
      };
    }
    const orNull = <T,>(p: Promise<T>) => p.catch(() => null);
    void Promise.all([orNull(currentMonitor()), orNull(outerPosition()), pageZoom()]).then(([monitor, outer, zoom]) => {
      if (cancelled) return;
      const place = placePanel(projectCount, { monitor, outer }, zoom);
      returnTo.current ??= place.from;
      setAbove(place.above);
      setHeight(place.height);
      setSize(pillWindowSize(zoom).width, place.windowHeight).catch(ignore);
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
