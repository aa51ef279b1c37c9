/** Waits for a moment the page has nothing else to do (or `timeoutMs` at most). */
function whenIdle(run: () => void, timeoutMs: number): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(run, { timeout: timeoutMs });
    return () => window.cancelIdleCallback(handle);
  }
  // Without idle callbacks a short pause between steps leaves the frames to the page.
  const handle = window.setTimeout(run, 50);
  return () => window.clearTimeout(handle);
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
