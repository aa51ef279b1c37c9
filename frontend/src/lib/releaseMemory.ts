// The page's collector runs as new objects are made. What a screen leaves behind when the user
// moves on (at a heavy user's data, a hundred MiB and more) stays mapped while the page sits idle.
// Once the user has left a screen and the page has been quiet for a while, it asks the web
// process for a collection. Outside the app's windows there is no one to ask.

/** How long the page must go without a new screen or any input before the collection. */
export const RELEASE_QUIET_MS = 5000;

type Collect = () => void;

let timer: number | undefined;
let lastInput = Number.NEGATIVE_INFINITY;

if (typeof window !== 'undefined') {
  const mark = () => {
    lastInput = performance.now();
  };
  const options = { capture: true, passive: true };
  for (const type of ['keydown', 'pointerdown', 'pointermove', 'wheel', 'scroll']) window.addEventListener(type, mark, options);
}

function collector(): Collect | null {
  const collect = (window as unknown as { __quilloCollectGarbage?: unknown }).__quilloCollectGarbage;
  return typeof collect === 'function' ? (collect as Collect) : null;
}

function check(): void {
  const wait = lastInput + RELEASE_QUIET_MS - performance.now();
  if (wait > 0) {
    timer = window.setTimeout(check, wait);
    return;
  }
  timer = undefined;
  collector()?.();
}

/** Says a screen was left: its garbage is collected once the page has been quiet for a while. */
export function releaseMemorySoon(): void {
  if (timer !== undefined) window.clearTimeout(timer);
  timer = window.setTimeout(check, RELEASE_QUIET_MS);
}
