import { useCallback, useMemo, useRef, type RefObject } from 'react';
import { focusTargetOf } from './rovingList';

// When a dialog closes the focus goes back to what opened it. When that is gone (the row it was
// opened from was deleted, the screen changed) it goes to the list that held it, which hands it
// to a row, and else to the screen. A dialog that made something may ask for the focus to go to
// it once it shows.

/** The element the skip link leads to: the screen's area. */
export const CONTENT_ID = 'content';

interface Opener {
  el: HTMLElement | null;
  list: HTMLElement | null;
}

let wanted: { find: () => HTMLElement | null; until: number; preventScroll: boolean } | null = null;

const WANTED_MS = 1500;

/**
 * After the next close, focus what `find` answers as soon as it is there (for a moment). With
 * `preventScroll` the focus does not scroll: the list that holds it brings it into view itself
 * (a long list places its rows as it scrolls, and a scroll of the page's own would stop it).
 */
export function focusWhenShown(find: () => HTMLElement | null, { preventScroll = false } = {}): void {
  wanted = { find, until: Date.now() + WANTED_MS, preventScroll };
}

/** Finds the focus target of the row or card of task `id`. */
export const taskRowTarget = (id: string) => () => {
  const row = [...document.querySelectorAll<HTMLElement>('[data-row][data-task-id]')].find((r) => r.dataset.taskId === id);
  return row ? focusTargetOf(row) : null;
};

const usable = (el: HTMLElement | null): el is HTMLElement =>
  !!el && el.isConnected && el !== document.body && !el.closest('[inert], [aria-hidden="true"]');

export function captureOpener(): Opener {
  const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  let el = active && active !== document.body ? active : null;
  // An item of a menu goes with the menu: the way back is the menu's button.
  const menu = el?.closest('[role=menu]');
  if (menu) el = document.getElementById(menu.getAttribute('aria-labelledby') ?? '') ?? null;
  return { el, list: el?.closest<HTMLElement>('[data-roving-list]') ?? null };
}

/**
 * The focus is in a dialog (or popover) open now that does not hold `el`: one opened while the
 * closing one faded out. Its field may be being typed in; a late return would take the keys.
 */
const heldByOtherDialog = (el: HTMLElement | null): boolean => {
  const active = document.activeElement;
  const dialog = active instanceof HTMLElement ? active.closest('[role=dialog][data-state=open], [role=alertdialog][data-state=open]') : null;
  return !!dialog && !(el && dialog.contains(el));
};

export function returnFocus(opener: Opener): void {
  if (heldByOtherDialog(opener.el)) {
    wanted = null;
    return;
  }
  const next = wanted;
  wanted = null;
  // While what the dialog made is awaited, the way back does not scroll either: the list that
  // shows it brings it into view, and a scroll back to the opener (at the list's top) would undo that.
  const preventScroll = next?.preventScroll ?? false;
  if (usable(opener.el)) opener.el.focus({ preventScroll });
  else if (usable(opener.list)) opener.list.focus({ preventScroll });
  else document.getElementById(CONTENT_ID)?.focus({ preventScroll: true });
  if (!next) return;
  const attempt = () => {
    const el = next.find();
    if (heldByOtherDialog(el)) return;
    if (el) el.focus({ preventScroll: next.preventScroll });
    else if (Date.now() < next.until) requestAnimationFrame(attempt);
  };
  attempt();
}

/**
 * For a dialog bound to `open`: notes what has the focus as it opens, and answers the dialog's
 * close-focus handler, which puts the focus back.
 */
export function useFocusReturn(open: boolean): (e: Event) => void {
  const opener = useRef<Opener>({ el: null, list: null });
  const wasOpen = useRef(false);
  // Taken while drawing the opening: the dialog moves the focus into itself right after.
  if (open && !wasOpen.current) opener.current = captureOpener();
  wasOpen.current = open;
  return useCallback((e: Event) => {
    e.preventDefault();
    returnFocus(opener.current);
  }, []);
}

/** The focus target of the row or card that holds `el`, while it is on the page. */
export function rowTargetOf(el: Element | null): HTMLElement | null {
  const row = el?.closest<HTMLElement>('[data-row]');
  return row?.isConnected ? focusTargetOf(row) : null;
}

/**
 * For a row's menu, whose button is `trigger`: after a choice that leaves the row where it is (or
 * takes it out of the list, when the list hands the focus on), the focus goes back to the row
 * itself, as after a dialog the row opened; Escape leaves it on the menu's button. `choice`
 * makes an item's handler of such a choice; `onCloseAutoFocus` goes on the menu's content.
 */
export function useRowMenuFocus(trigger: RefObject<HTMLElement | null>) {
  const chosen = useRef(false);
  return useMemo(
    () => ({
      choice: (run: () => void) => () => {
        chosen.current = true;
        run();
      },
      onCloseAutoFocus: (e: Event) => {
        if (!chosen.current) return;
        chosen.current = false;
        const target = rowTargetOf(trigger.current);
        if (!target) return;
        e.preventDefault();
        target.focus();
      },
    }),
    [trigger],
  );
}
