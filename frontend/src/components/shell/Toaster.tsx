import { AnimatePresence, motion } from 'framer-motion';
import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useToastStore, type Toast } from '../../stores/toastStore';
import { newRowElement, useNewRowStore } from '../ui/newRow';
import { aimsAt, MOVING_MS, TRAIL_MS, toastAnchor, usedBox, type Box, type PointerSample } from './toastPlacement';

/**
 * The stack of transient messages near the window's bottom-right corner: above the footer and
 * beside the Ask AI button, so neither's buttons are covered (index.css places it), the newest
 * nearest the edge the stack stands by. Where that would cover the row just made or the control
 * just used, it stands in another corner.
 */
export function Toaster() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  const { stack, shown, placing } = useToastStack(toasts);
  return (
    <div ref={stack} className="toast-stack pointer-events-none fixed z-[60] flex w-80 max-w-[calc(100vw-2rem)] flex-col gap-2" role="region" aria-label="Notifications">
      <AnimatePresence initial={false}>
        {shown.map((t) => (
          <motion.div
            key={t.id}
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, x: 16 }}
            transition={{ duration: 0.18, ease: [0.2, 0.8, 0.2, 1] }}
            role="status"
            data-testid="toast"
            // Not seen until its place is chosen.
            style={placing.has(t.id) ? { visibility: 'hidden' } : undefined}
            className="pointer-events-auto flex items-start gap-3 rounded-xl border border-line bg-bg-card p-3 text-sm text-text shadow-lg"
          >
            <div className="min-w-0 flex-1">
              <div className="font-medium" dir="auto">{t.title}</div>
              {t.description && <div className="mt-0.5 text-xs text-text-dim" dir="auto">{t.description}</div>}
              {t.action && (
                <button
                  type="button"
                  className="mt-1 text-xs font-medium text-accent hover:underline"
                  onClick={() => {
                    t.action?.onClick();
                    dismiss(t.id);
                  }}
                >
                  {t.action.label}
                </button>
              )}
            </div>
            <button
              type="button"
              aria-label="Dismiss"
              onClick={() => dismiss(t.id)}
              className="text-text-faint hover:text-text"
            >
              <X className="h-4 w-4" aria-hidden="true" />
            </button>
          </motion.div>
        ))}
      </AnimatePresence>
    </div>
  );
}

const ANCHOR_SIDES = ['top', 'right', 'bottom', 'left'] as const;
const OPEN_DIALOG = "[data-centred-dialog][data-state='open'], [role='alertdialog'][data-state='open']";
/** Frames a new toast waits, unseen, for the row just made to come into view and stand still. */
const SETTLE_FRAMES = 12;
const NOTHING: ReadonlySet<string> = new Set();

const boxOf = (el: Element): Box => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
};
const sameBox = (a: Box, b: Box) => a.left === b.left && a.top === b.top && a.right === b.right && a.bottom === b.bottom;
// A dialog's or popover's controls go with it: while it is open the style sheet keeps the stack
// clear of it, and one closing is on its way out.
const outsideDialogs = (el: Element | null) => (el && !el.closest('[role=dialog], [role=alertdialog]') ? el : null);

/** The pointer's last moves, while it is in the window. */
function usePointerTrail() {
  const trail = useRef<PointerSample[]>([]);
  const moved = useRef<(() => void) | null>(null);
  useEffect(() => {
    const move = (e: MouseEvent) => {
      const t = performance.now();
      const kept = trail.current.filter((s) => t - s.t <= TRAIL_MS);
      kept.push({ x: e.clientX, y: e.clientY, t });
      trail.current = kept;
      moved.current?.();
    };
    const out = (e: MouseEvent) => {
      if (e.relatedTarget !== null) return;
      trail.current = [];
      moved.current?.();
    };
    document.addEventListener('pointermove', move, { capture: true, passive: true });
    document.addEventListener('pointerout', out, true);
    return () => {
      document.removeEventListener('pointermove', move, true);
      document.removeEventListener('pointerout', out, true);
    };
  }, []);
  return { trail, moved };
}

/**
 * Which toasts show, and where the stack stands. Its place is chosen as a toast comes in (once the
 * row just made, if any, is in view), clear of that row and of the control last pressed or typed
 * in and the focus; it stays there while the toasts show, whatever scrolls or moves beneath it. A
 * toast that comes while the pointer is over the stack or on its way to it waits until it is not,
 * so that nothing moves under a pointer reaching for an Undo.
 */
function useToastStack(toasts: readonly Toast[]) {
  const stack = useRef<HTMLDivElement | null>(null);
  const used = useRef<Element | null>(null);
  const { trail, moved } = usePointerTrail();
  const [admitted, setAdmitted] = useState<ReadonlySet<string>>(NOTHING);
  const [placing, setPlacing] = useState<ReadonlySet<string>>(NOTHING);
  const held = useRef(new Set<string>());
  const settle = useRef(0);

  useEffect(() => {
    const note = (e: Event) => {
      if (e.target instanceof Element && !stack.current?.contains(e.target)) used.current = e.target;
    };
    document.addEventListener('pointerdown', note, true);
    document.addEventListener('keydown', note, true);
    return () => {
      document.removeEventListener('pointerdown', note, true);
      document.removeEventListener('keydown', note, true);
    };
  }, []);

  /** Whether the pointer is over the toasts shown or heading for them. */
  const aimedAt = () => {
    const el = stack.current;
    if (!el || !el.querySelector('[data-testid=toast]')) return false;
    const box = boxOf(el);
    return box.bottom > box.top && aimsAt(trail.current, box, performance.now());
  };

  const place = () => {
    const el = stack.current;
    if (!el) return;
    for (const side of ANCHOR_SIDES) el.style.removeProperty(side);
    delete el.dataset.moved;
    delete el.dataset.fromTop;
    // With a dialog open the style sheet has put the stack clear of it already.
    if (document.querySelector(OPEN_DIALOG)) return;
    const view = { width: window.innerWidth, height: window.innerHeight };
    const avoid: Box[] = [];
    const rowId = useNewRowStore.getState().id;
    const row = rowId === null ? null : newRowElement(rowId);
    for (const b of [usedBox(row, view), usedBox(outsideDialogs(used.current), view), usedBox(outsideDialogs(document.activeElement), view)]) if (b) avoid.push(b);
    if (avoid.length === 0) return;
    const usual = el.getBoundingClientRect();
    const main = document.querySelector('main');
    const a = main?.getBoundingClientRect();
    const area = a && main ? { left: a.left, top: a.top, right: a.left + main.clientWidth, bottom: a.top + main.clientHeight } : { left: 0, top: 0, right: view.width, bottom: view.height };
    const anchor = toastAnchor(usual, { width: usual.width, height: usual.height }, area, view, avoid);
    if (!anchor) return;
    el.dataset.moved = '';
    if ('top' in anchor) el.dataset.fromTop = '';
    for (const side of ANCHOR_SIDES) el.style.setProperty(side, side in anchor ? `${(anchor as Record<string, number>)[side]}px` : 'auto');
  };

  // Toasts come in, or wait while the pointer is on its way to the stack; gone ones are let go.
  useLayoutEffect(() => {
    const ids = new Set(toasts.map((t) => t.id));
    for (const id of held.current) if (!ids.has(id)) held.current.delete(id);
    const admit = () => {
      const coming = toasts.filter((t) => !admitted.has(t.id)).map((t) => t.id);
      for (const id of coming) if (held.current.delete(id)) useToastStore.getState().release(id);
      setAdmitted(new Set(toasts.filter((t) => admitted.has(t.id) || coming.includes(t.id)).map((t) => t.id)));
    };
    const waiting = toasts.filter((t) => !admitted.has(t.id));
    const gone = [...admitted].some((id) => !ids.has(id));
    if (waiting.length === 0) {
      if (gone) setAdmitted(new Set([...admitted].filter((id) => ids.has(id))));
      return;
    }
    if (!aimedAt()) {
      admit();
      return;
    }
    for (const t of waiting) {
      if (held.current.has(t.id)) continue;
      held.current.add(t.id);
      useToastStore.getState().hold(t.id);
    }
    // Looked at again as the pointer moves or leaves the window, and once it has come to rest.
    let rest = 0;
    const look = () => {
      clearTimeout(rest);
      if (!aimedAt()) admit();
      else rest = window.setTimeout(look, MOVING_MS);
    };
    moved.current = look;
    rest = window.setTimeout(look, MOVING_MS);
    return () => {
      moved.current = null;
      clearTimeout(rest);
    };
  }, [toasts, admitted, trail, moved]);

  const shown = useMemo(() => toasts.filter((t) => admitted.has(t.id)), [toasts, admitted]);

  // A toast just let in chooses the stack's place; while the row just made is still coming into
  // view, it waits for it unseen (a few frames at most).
  const before = useRef<ReadonlySet<string>>(NOTHING);
  useLayoutEffect(() => {
    const fresh = [...admitted].filter((id) => !before.current.has(id));
    const hadShown = [...before.current].some((id) => admitted.has(id));
    before.current = admitted;
    if (fresh.length === 0) return;
    const rowId = useNewRowStore.getState().id;
    if (rowId === null) {
      place();
      return;
    }
    cancelAnimationFrame(settle.current);
    setPlacing((p) => new Set([...p, ...fresh]));
    let frames = 0;
    let last: Box | null = null;
    const look = () => {
      const row = newRowElement(rowId);
      const box = row ? boxOf(row) : null;
      if ((box && last && sameBox(box, last)) || ++frames >= SETTLE_FRAMES || useNewRowStore.getState().id !== rowId) {
        // Toasts already in sight stay where they are if the pointer has set off for them meanwhile.
        if (!hadShown || !aimedAt()) place();
        setPlacing(NOTHING);
        return;
      }
      last = box;
      settle.current = requestAnimationFrame(look);
    };
    look();
  }, [admitted]);
  useEffect(() => () => cancelAnimationFrame(settle.current), []);

  return { stack, shown, placing };
}
