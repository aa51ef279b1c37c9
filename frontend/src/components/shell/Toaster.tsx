import { AnimatePresence, motion } from 'framer-motion';
import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef } from 'react';
import { useToastStore } from '../../stores/toastStore';
import { useNewRowStore } from '../ui/newRow';
import { toastAnchor, usedBox, type Box } from './toastPlacement';

/**
 * The stack of transient messages, oldest at the top, near the window's bottom-right corner: above
 * the footer and beside the Ask AI button, so neither's buttons are covered (index.css places it).
 * Where that would cover the row just made or the control just used, it stands in another corner.
 */
export function Toaster() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  const stack = useToastPlace(toasts.length > 0);
  return (
    <div ref={stack} className="toast-stack pointer-events-none fixed z-[60] flex w-80 max-w-[calc(100vw-2rem)] flex-col gap-2" role="region" aria-label="Notifications">
      <AnimatePresence initial={false}>
        {toasts.map((t) => (
          <motion.div
            key={t.id}
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, x: 16 }}
            transition={{ duration: 0.18, ease: [0.2, 0.8, 0.2, 1] }}
            role="status"
            data-testid="toast"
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

/**
 * Keeps the stack off the row just made (while it is marked) and the control last pressed or
 * typed in, looking again as the page scrolls or the toasts come and go.
 */
function useToastPlace(shown: boolean) {
  const stack = useRef<HTMLDivElement | null>(null);
  const used = useRef<Element | null>(null);
  const newRow = useNewRowStore((s) => s.id);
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
  useLayoutEffect(() => {
    const el = stack.current;
    if (!el) return;
    const place = () => {
      for (const side of ANCHOR_SIDES) el.style.removeProperty(side);
      delete el.dataset.moved;
      // With a dialog open the style sheet has put the stack clear of it already.
      if (!shown || document.querySelector(OPEN_DIALOG)) return;
      const view = { width: window.innerWidth, height: window.innerHeight };
      const avoid: Box[] = [];
      const row = newRow === null ? null : ([...document.querySelectorAll('[data-row-id]')].find((r) => r.getAttribute('data-row-id') === newRow) ?? null);
      for (const b of [usedBox(row, view), usedBox(used.current, view), usedBox(document.activeElement, view)]) if (b) avoid.push(b);
      if (avoid.length === 0) return;
      const usual = el.getBoundingClientRect();
      const main = document.querySelector('main');
      const a = main?.getBoundingClientRect();
      const area = a && main ? { left: a.left, top: a.top, right: a.left + main.clientWidth, bottom: a.top + main.clientHeight } : { left: 0, top: 0, ...view, right: view.width, bottom: view.height };
      const anchor = toastAnchor(usual, { width: usual.width, height: usual.height }, area, view, avoid);
      if (!anchor) return;
      el.dataset.moved = '';
      for (const side of ANCHOR_SIDES) el.style.setProperty(side, side in anchor ? `${(anchor as Record<string, number>)[side]}px` : 'auto');
    };
    let frame = 0;
    const later = () => {
      if (!frame) frame = requestAnimationFrame(() => ((frame = 0), place()));
    };
    place();
    if (!shown) return;
    // The row comes into view a frame or two later, and toasts grow the stack as they come in.
    later();
    document.addEventListener('scroll', later, true);
    window.addEventListener('resize', later);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(later);
    observer?.observe(el);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('scroll', later, true);
      window.removeEventListener('resize', later);
      observer?.disconnect();
    };
  });
  return stack;
}
