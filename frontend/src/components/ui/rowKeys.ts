// Arrow keys, Home and End move focus between the rows of a long list, also to rows that are
// not mounted yet: the list scrolls there first and focus follows once the row is drawn.

export type RowMove = 'next' | 'previous' | 'first' | 'last';

export function rowMoveOf(key: string): RowMove | null {
  switch (key) {
    case 'ArrowDown':
      return 'next';
    case 'ArrowUp':
      return 'previous';
    case 'Home':
      return 'first';
    case 'End':
      return 'last';
    default:
      return null;
  }
}

/** The row index a move leads to, or null when it leads nowhere. */
export function targetRow(move: RowMove, from: number, count: number): number | null {
  if (count === 0) return null;
  const to = move === 'next' ? from + 1 : move === 'previous' ? from - 1 : move === 'first' ? 0 : count - 1;
  return to < 0 || to >= count || to === from ? null : to;
}

const FOCUSABLE = 'button:not([disabled]), [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

function focusablesOf(row: Element): HTMLElement[] {
  return [...row.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

/** The row (an element with data-index) holding `el`, inside `list`. */
export function rowOf(list: HTMLElement, el: Element | null): HTMLElement | null {
  const row = el?.closest<HTMLElement>('[data-index]') ?? null;
  return row && list.contains(row) && row.parentElement === list ? row : null;
}

/**
 * Moves focus to row `to` of `list`, on the control at the same place as the one focused now.
 * `reveal` brings the row into the mounted range; focus waits a few frames for it to appear.
 */
export function focusRow(list: HTMLElement, from: HTMLElement | null, to: number, reveal: (index: number) => void): void {
  const place = from ? Math.max(0, focusablesOf(from).indexOf(document.activeElement as HTMLElement)) : 0;
  reveal(to);
  let tries = 0;
  const attempt = () => {
    const row = list.querySelector<HTMLElement>(`:scope > [data-index="${to}"]`);
    if (row) {
      const targets = focusablesOf(row);
      (targets[place] ?? targets[0] ?? row).focus({ preventScroll: false });
      return;
    }
    if (++tries < 10) requestAnimationFrame(attempt);
  };
  attempt();
}
