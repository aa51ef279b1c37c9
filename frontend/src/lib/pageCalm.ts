// Whether the page is being scrolled or dragged. Adding rows to a long list redraws the list the
// user is moving through, so lists that come in parts wait for calm before they grow: meanwhile
// the frames go to the user.

/** How long the page must go unscrolled (and undragged) before the rest of a long list is read on. */
export const SCROLL_CALM_MS = 250;
/** When anything in the page last scrolled, or was dragged. */
let lastScroll = -Infinity;
/** Since when a pointer button is held (a drag may be on its way); null when none is. */
let pressedAt: number | null = null;
/** A button held longer than this (one let go outside the window) no longer holds the list back. */
const PRESS_MAX_MS = 10000;
if (typeof window !== 'undefined') {
  // Scroll events do not bubble, but a listener capturing on the window hears every scroller's.
  const mark = () => {
    lastScroll = performance.now();
  };
  const options = { capture: true, passive: true };
  window.addEventListener('scroll', mark, options);
  window.addEventListener('wheel', mark, options);
  window.addEventListener('pointermove', (e) => e.buttons !== 0 && mark(), options);
  window.addEventListener('pointerdown', () => (pressedAt = performance.now()), options);
  const release = () => {
    pressedAt = null;
    mark();
  };
  window.addEventListener('pointerup', release, options);
  window.addEventListener('pointercancel', release, options);
  // The window losing the focus (a button let go outside it); not an element's blur, which only
  // a capturing listener would hear.
  window.addEventListener('blur', (e) => e.target === window && release());
}

/** Tests only: forget the last scroll and a button still held. */
export function resetPageCalmForTests(): void {
  lastScroll = -Infinity;
  pressedAt = null;
}

/** How long to wait yet before the page counts as calm. */
function calmFor(): number {
  const now = performance.now();
  if (pressedAt !== null && now - pressedAt < PRESS_MAX_MS) return SCROLL_CALM_MS;
  return lastScroll + SCROLL_CALM_MS - now;
}

/** Waits until the page has not been scrolled or dragged for a moment. */
export async function calmMoment(): Promise<void> {
  for (let wait = calmFor(); wait > 0; wait = calmFor()) await new Promise((resolve) => window.setTimeout(resolve, wait));
}

/**
 * Waits for a moment the page has nothing else to do. Adding a page of rows redraws the list
 * that is being scrolled or dragged in, so meanwhile the rest waits: the frames go to the user.
 */
export async function idleMoment(): Promise<void> {
  await calmMoment();
  await new Promise<void>((resolve) => {
    if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(() => resolve(), { timeout: 500 });
    else window.setTimeout(resolve, 30);
  });
}

/** Runs `work` once the next frame has been drawn; answers a cancel for it. */
export function afterFrame(work: () => void): () => void {
  let timer = 0;
  const frame = window.requestAnimationFrame(() => {
    timer = window.setTimeout(work, 0);
  });
  return () => {
    window.cancelAnimationFrame(frame);
    window.clearTimeout(timer);
  };
}

/** How long `afterPaint` waits at most: a hidden window draws no frame. */
export const PAINT_WAIT_MS = 100;

/**
 * Settles once the frame being prepared has been painted, or after PAINT_WAIT_MS when none is
 * (a hidden window): work started then lands in a frame of its own.
 */
export function afterPaint(): Promise<void> {
  return new Promise<void>((resolve) => {
    const latest = window.setTimeout(() => {
      stop();
      resolve();
    }, PAINT_WAIT_MS);
    const stop = afterFrame(() => {
      window.clearTimeout(latest);
      resolve();
    });
  });
}
