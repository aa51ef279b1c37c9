// Where the toasts stand: their usual place near the window's bottom-right corner, unless that
// covers what the user just made or used (a row just made and marked, the control just pressed);
// then the first other corner of the screen's area that covers none of it.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** How the stack is anchored away from its usual place (distances from the window's edges, px). */
export type Anchor = { top: number; right: number } | { bottom: number; left: number } | { top: number; left: number };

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
  const right = area.right - MARGIN;
  const places: { anchor: Anchor; box: Box }[] = [
    { anchor: { top, right: view.width - right }, box: { left: right - w, top, right, bottom: top + h } },
    { anchor: { bottom: view.height - bottom, left }, box: { left, top: bottom - h, right: left + w, bottom } },
    { anchor: { top, left }, box: { left, top, right: left + w, bottom: top + h } },
  ];
  return places.find((p) => free(p.box))?.anchor ?? null;
}

/**
 * The box to keep clear for an element the user used: the row or card it belongs to, else the
 * control itself; nothing for the page's big containers (a click on an empty area).
 */
export function usedBox(el: Element | null, view: { width: number; height: number }): Box | null {
  if (!el || !el.isConnected || el === document.body || el === document.documentElement) return null;
  const target = el.closest('[data-row-id], [data-row], [data-testid=board-card], button, a, input, textarea, select, [role=button], [contenteditable]') ?? el;
  const r = target.getBoundingClientRect();
  if (r.width === 0 || r.height === 0) return null;
  if (r.width * r.height > (view.width * view.height) / 4) return null;
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}
