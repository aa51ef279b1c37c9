import { useEffect } from 'react';

// Performance marks for the measurement script: when a screen's own data is on screen, and when
// a task list's answer arrived. Marks cost next to nothing and are kept only in the page.

const LIMIT = 200;

function mark(name: string): void {
  if (typeof performance === 'undefined' || typeof performance.mark !== 'function') return;
  if (performance.getEntriesByType('mark').length > LIMIT) performance.clearMarks();
  performance.mark(name);
}

/** Marks "quillo:painted:<screen>" on the frame after `ready` first holds on this mount. */
export function usePaintedMark(screen: string, ready: boolean): void {
  useEffect(() => {
    if (!ready) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => mark(`quillo:painted:${screen}`));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [screen, ready]);
}

export function markListArrived(): void {
  mark('quillo:list-arrived');
}
