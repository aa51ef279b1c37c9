// Where the toasts stand: their usual place near the window's bottom-right corner, unless that
// covers what the user just made or used (a row just made and marked, the control just pressed);
// then the first other corner of the screen's area that covers none of it. Never the top-right
// corner: desktop notifications come up there, often for the very thing a toast tells of.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** How the stack is anchored away from its usual place (distances from the window's edges, px). */
export type Anchor = { bottom: number; left: number } | { top: number; left: number };

export const meets = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** The stack's gap to the edges of the screen's area. */
const MARGIN = 16;

/**
 * The place for a stack of `size`: null for its usual place (`usual`, where it stands by the
 * style sheet), else an anchor inside `area` (the screen's area, in a window of `view`). When
 * every place covers something, the usual one.
 */
export function toastAnchor(usual: Box, size: { width: number; height: number }, area: Box, view: { width: number; height: number }, avoid: readonly Box[]): Anchor | null {
  const free = (b: Box) => !avoid.some((a) => meets(a, b));
  if (free(usual)) return null;
  const { width: w, height: h } = size;
  const top = area.top + MARGIN;
  const bottom = area.bottom - MARGIN;
  const left = area.left + MARGIN;
  const places: { anchor: Anchor; box: Box }[] = [
    { anchor: { bottom: view.height - bottom, left }, box: { left, top: bottom - h, right: left + w, bottom } },
    { anchor: { top, left }, box: { left, top, right: left + w, bottom: top + h } },
  ];
  return places.find((p) => free(p.box))?.anchor ?? null;
}

/**
 * The box to keep clear for an element the user used: the control it is part of, else the row
 * or card (a press on a row itself); nothing for the page's big containers (a click on an empty
 * area).
 */
export function usedBox(el: Element | null, view: { width: number; height: number }): Box | null {
  if (!el || !el.isConnected || el === document.body || el === document.documentElement) return null;
  const target = el.closest('[data-row-id], [data-row], [data-testid=board-card], button, a, input, textarea, select, [role=button], [contenteditable]') ?? el;
  const r = target.getBoundingClientRect();
  if (r.width === 0 || r.height === 0) return null;
  if (r.width * r.height > (view.width * view.height) / 4) return null;
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

export interface PointerSample {
  x: number;
  y: number;
  /** performance.now() of the move. */
  t: number;
}

/** How long after its last move a pointer still counts as on its way somewhere. */
export const MOVING_MS = 300;
/** The stretch of the pointer's last travel its direction is taken from. */
export const TRAIL_MS = 150;
/** A pointer this near the stack's edge counts as over it. */
const OVER_PX = 8;
/** Shorter travel than this gives no direction. */
const MIN_TRAVEL_PX = 3;
/** The room allowed around the stack for a pointer aiming at it: a hand's path bends, the more so from far. */
const AIM_PX = 32;
const AIM_SPREAD = 0.4;

const grown = (b: Box, by: number): Box => ({ left: b.left - by, top: b.top - by, right: b.right + by, bottom: b.bottom + by });
const holds = (b: Box, x: number, y: number) => x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;

/** Whether the ray from (x, y) along (dx, dy) passes through `b`. */
function rayMeets(x: number, y: number, dx: number, dy: number, b: Box): boolean {
  let near = 0;
  let far = Infinity;
  for (const [o, d, lo, hi] of [
    [x, dx, b.left, b.right],
    [y, dy, b.top, b.bottom],
  ] as const) {
    if (d === 0) {
      if (o < lo || o > hi) return false;
      continue;
    }
    const a = (lo - o) / d;
    const c = (hi - o) / d;
    near = Math.max(near, Math.min(a, c));
    far = Math.min(far, Math.max(a, c));
    if (near > far) return false;
  }
  return true;
}

/**
 * Whether the pointer is over `box` or on its way to it at `now`: its last stretch of travel
 * (the samples of `trail`, oldest first), carried on, runs into the box.
 */
export function aimsAt(trail: readonly PointerSample[], box: Box, now: number): boolean {
  const last = trail[trail.length - 1];
  if (!last) return false;
  if (holds(grown(box, OVER_PX), last.x, last.y)) return true;
  if (now - last.t > MOVING_MS) return false;
  const from = trail.find((s) => last.t - s.t <= TRAIL_MS) ?? last;
  const dx = last.x - from.x;
  const dy = last.y - from.y;
  if (Math.hypot(dx, dy) < MIN_TRAVEL_PX) return false;
  const away = Math.hypot(Math.max(box.left - last.x, 0, last.x - box.right), Math.max(box.top - last.y, 0, last.y - box.bottom));
  return rayMeets(last.x, last.y, dx, dy, grown(box, AIM_PX + away * AIM_SPREAD));
}
