// The page's collector runs as new objects are made. What a screen leaves behind when the user
// moves on (at a heavy user's data, a hundred MiB and more) stays mapped while the page sits idle.
// Once the user has left a screen and the page has been quiet for a while, it asks the web
// process for a collection; after a longer quiet, for the engine's own memory relief, which also
// drops its caches and compiled code (the next screen is then drawn a little slower). Outside the
// app's windows there is no one to ask.

/** How long the page must go without a new screen or any input before the collection. */
export const RELEASE_QUIET_MS = 5000;
/** How long before the relief. */
export const RELIEF_QUIET_MS = 20000;

const STEPS = [
  { quietMs: RELEASE_QUIET_MS, name: '__quilloCollectGarbage' },
  { quietMs: RELIEF_QUIET_MS, name: '__quilloReleaseMemory' },
] as const;

let timer: number | undefined;
let step = 0;
let changedAt = Number.NEGATIVE_INFINITY;
let lastInput = Number.NEGATIVE_INFINITY;

if (typeof window !== 'undefined') {
  const mark = () => {
    lastInput = performance.now();
  };
  const options = { capture: true, passive: true };
  for (const type of ['keydown', 'pointerdown', 'pointermove', 'wheel', 'scroll']) window.addEventListener(type, mark, options);
}

function ask(name: string): void {
  const fn = (window as unknown as Record<string, unknown>)[name];
  if (typeof fn === 'function') (fn as () => void)();
}

function check(): void {
  const quietSince = Math.max(changedAt, lastInput);
  const wait = quietSince + STEPS[step].quietMs - performance.now();
  if (wait > 0) {
    timer = window.setTimeout(check, wait);
    return;
  }
  ask(STEPS[step].name);
  step += 1;
  timer = step < STEPS.length ? window.setTimeout(check, quietSince + STEPS[step].quietMs - performance.now()) : undefined;
}

/** Tests only: forget the pending ask and the last screen change and input. */
export function resetReleaseMemoryForTests(): void {
  if (timer !== undefined) window.clearTimeout(timer);
  timer = undefined;
  step = 0;
  changedAt = Number.NEGATIVE_INFINITY;
  lastInput = Number.NEGATIVE_INFINITY;
}

/** Says a screen was left: its garbage is collected once the page has been quiet for a while. */
export function releaseMemorySoon(): void {
  if (timer !== undefined) window.clearTimeout(timer);
  changedAt = performance.now();
  step = 0;
  timer = window.setTimeout(check, STEPS[0].quietMs);
}
