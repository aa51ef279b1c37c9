/** How long after the last thing the user asked for (a navigation) the page counts as busy. */
export const QUIET_MS = 400;

let lastActivity = Number.NEGATIVE_INFINITY;

/**
 * Says the page is busy with something the user asked for (a screen being opened): idle steps
 * wait until it has been quiet for a while. Without idle callbacks (WebKitGTK has none) the page
 * cannot tell on its own, and a step compiling a large chunk would hold up the new screen's frames.
 */
export function noteActivity(): void {
  lastActivity = Date.now();
}

// A press of a key or a button is the user's too, whether or not it opens a screen: the change
// it makes draws first, and the warm-up waits out the same quiet after it.
if (typeof window !== 'undefined') {
  for (const type of ['pointerdown', 'keydown']) window.addEventListener(type, noteActivity, { capture: true, passive: true });
}

/** Tests only: forget the last activity (a test's clock may run behind the one before). */
export function resetIdleQueueForTests(): void {
  lastActivity = Number.NEGATIVE_INFINITY;
  turnStart = Number.NEGATIVE_INFINITY;
}

/** How long steps may run one after another before the next waits for a frame to be drawn. */
const TURN_MS = 8;
/** How long a step waits for a frame at most: a hidden window draws none. */
const FRAME_WAIT_MS = 100;
/** When the steps' current turn began (after a drawn frame). */
let turnStart = Number.NEGATIVE_INFINITY;

/**
 * Runs `run` in a task of its own: at once while the steps have run only a little since the last
 * frame, else once the next frame has been drawn. The page's own tasks (a click, a frame) come in
 * between, and the steps are done within moments of the first paint instead of pausing between
 * each: a first click a second after the start finds its screen's code ready.
 */
function afterTurn(run: () => void): () => void {
  if (performance.now() - turnStart < TURN_MS) {
    const handle = window.setTimeout(run, 0);
    return () => window.clearTimeout(handle);
  }
  let timer = 0;
  let frame = 0;
  const go = () => {
    window.cancelAnimationFrame(frame);
    window.clearTimeout(timer);
    turnStart = performance.now();
    run();
  };
  frame = window.requestAnimationFrame(() => {
    window.clearTimeout(timer);
    timer = window.setTimeout(go, 0);
  });
  timer = window.setTimeout(go, FRAME_WAIT_MS);
  return () => {
    window.cancelAnimationFrame(frame);
    window.clearTimeout(timer);
  };
}

/** Waits for a moment the page has nothing else to do (or `timeoutMs` at most). */
function whenIdle(run: () => void, timeoutMs: number): () => void {
  let cancel: () => void = () => undefined;
  const later = () => {
    // Quiet for long enough: the step runs; else it waits for the rest of the quiet time.
    const busyFor = lastActivity + QUIET_MS - Date.now();
    if (busyFor <= 0) return run();
    const handle = window.setTimeout(later, busyFor);
    cancel = () => window.clearTimeout(handle);
  };
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(later, { timeout: timeoutMs });
    cancel = () => window.cancelIdleCallback(handle);
  } else {
    cancel = afterTurn(later);
  }
  return () => cancel();
}

/**
 * Runs `steps` one after another, each in an idle moment once the one before has settled, so no
 * two compete with each other or with the page. Answers a stop for the steps not yet started.
 */
export function runWhenIdle(steps: ReadonlyArray<() => Promise<unknown>>, timeoutMs = 1000): () => void {
  let stopped = false;
  let cancel: () => void = () => undefined;
  const next = (i: number) => {
    if (stopped || i >= steps.length) return;
    cancel = whenIdle(() => {
      if (stopped) return;
      let step: Promise<unknown>;
      try {
        step = steps[i]();
      } catch {
        step = Promise.resolve();
      }
      const go = () => next(i + 1);
      step.then(go, go);
    }, timeoutMs);
  };
  next(0);
  return () => {
    stopped = true;
    cancel();
  };
}
