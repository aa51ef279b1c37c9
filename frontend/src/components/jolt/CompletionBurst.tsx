import { AnimatePresence, motion } from 'framer-motion';
import { Check } from 'lucide-react';
import { useBurstStore } from '../../stores/burstStore';

const EASE = [0.2, 0.8, 0.2, 1] as const;

/** The check mark that celebrates a finished task, over everything and never in the way. */
export function CompletionBurst() {
  const visible = useBurstStore((s) => s.visible);
  return (
    <AnimatePresence>
      {visible && (
        <motion.div
          key="burst"
          data-testid="completion-burst"
          aria-hidden="true"
          className="pointer-events-none fixed inset-0 z-[200] flex items-center justify-center"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: 0.2 }}
        >
          <motion.span
            className="absolute h-28 w-28 rounded-full bg-accent/40"
            initial={{ scale: 0.6, opacity: 0.8 }}
            animate={{ scale: 2.4, opacity: 0 }}
            transition={{ duration: 0.6, ease: EASE }}
          />
          <motion.span
            className="absolute h-28 w-28 rounded-full bg-accent/30"
            initial={{ scale: 0.6, opacity: 0.6 }}
            animate={{ scale: 1.8, opacity: 0 }}
            transition={{ duration: 0.5, delay: 0.05, ease: EASE }}
          />
          <motion.span
            className="relative flex h-28 w-28 items-center justify-center rounded-full bg-accent shadow-lg"
            initial={{ scale: 0.3, rotate: -15 }}
            animate={{ scale: 1, rotate: 0 }}
            exit={{ scale: 1.5, opacity: 0 }}
            transition={{ duration: 0.45, ease: EASE }}
          >
            <Check className="h-14 w-14 text-on-accent" strokeWidth={3} />
          </motion.span>
        </motion.div>
      )}
    </AnimatePresence>
  );
}
