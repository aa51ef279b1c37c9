import { AnimatePresence, motion } from 'framer-motion';
import { X } from 'lucide-react';
import { useToastStore } from '../../stores/toastStore';

/**
 * The stack of transient messages, oldest at the top, near the window's bottom-right corner: above
 * the footer and beside the Ask AI button, so neither's buttons are covered (index.css places it).
 */
export function Toaster() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  return (
    <div className="toast-stack pointer-events-none fixed z-[60] flex w-80 max-w-[calc(100vw-2rem)] flex-col gap-2" role="region" aria-label="Notifications">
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
