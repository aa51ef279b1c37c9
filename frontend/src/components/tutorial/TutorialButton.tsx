import * as Dialog from '@radix-ui/react-dialog';
import { HelpCircle, Sparkles, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { Button } from '../ui/Button';
import { useFocusReturn } from '../ui/focusReturn';
import { isTutorialSeen, markTutorialSeen, TUTORIALS } from './tutorials';

const AUTO_OPEN_DELAY_MS = 350;
const RESET_DELAY_MS = 200;

/** A dialog, an alert dialog or a notice over the whole window, other than a tour. */
function otherDialogOpen(): boolean {
  return document.querySelector('[role="dialog"]:not([data-testid="tutorial"]), [role="alertdialog"], [data-testid="database-repairing"]') !== null;
}

/** The help button beside a screen's heading and its paged tour; opens by itself once. */
export function TutorialButton({ tutorialKey, autoOpen = true }: { tutorialKey: string; autoOpen?: boolean }) {
  const tutorial = TUTORIALS[tutorialKey];
  const [open, setOpen] = useState(false);
  const [step, setStep] = useState(0);
  const resetTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const onCloseAutoFocus = useFocusReturn(open);

  // A first-visit tour never covers a notice or a dialog: it waits until none is open.
  useEffect(() => {
    if (!tutorial || !autoOpen || isTutorialSeen(tutorial.key)) return;
    let observer: MutationObserver | undefined;
    const openWhenClear = () => {
      if (!otherDialogOpen()) {
        observer?.disconnect();
        setOpen(true);
        return;
      }
      if (observer) return;
      observer = new MutationObserver(() => {
        if (!otherDialogOpen()) openWhenClear();
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-state', 'role'] });
    };
    const timer = setTimeout(openWhenClear, AUTO_OPEN_DELAY_MS);
    return () => {
      clearTimeout(timer);
      observer?.disconnect();
    };
  }, [tutorial, autoOpen]);
  useEffect(() => () => clearTimeout(resetTimer.current), []);

  if (!tutorial) return null;
  const last = tutorial.steps.length - 1;
  const current = tutorial.steps[Math.min(step, last)];

  const close = () => {
    setOpen(false);
    markTutorialSeen(tutorial.key);
    clearTimeout(resetTimer.current);
    resetTimer.current = setTimeout(() => setStep(0), RESET_DELAY_MS);
  };

  return (
    <>
      <Button
        variant="ghost"
        size="sm"
        iconOnly
        title={`Show ${tutorial.label} tutorial`}
        aria-label="Show tutorial"
        onClick={() => {
          clearTimeout(resetTimer.current);
          setStep(0);
          setOpen(true);
        }}
      >
        <HelpCircle className="h-4 w-4" />
      </Button>
      <Dialog.Root open={open} onOpenChange={(o) => (o ? setOpen(true) : close())}>
        <Dialog.Portal>
          <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50 backdrop-blur-sm data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out" />
          <Dialog.Content
            aria-describedby={undefined}
            data-testid="tutorial"
            onCloseAutoFocus={onCloseAutoFocus}
            className="fixed left-1/2 top-[18%] z-50 w-[480px] max-w-[92vw] -translate-x-1/2 rounded-2xl border border-line bg-bg-soft text-text shadow-2xl outline-none data-[state=open]:animate-fade-in data-[state=closed]:animate-fade-out"
          >
            <div className="flex items-center gap-2 border-b border-line px-5 py-3 text-xs text-text-faint">
              <Sparkles className="h-3.5 w-3.5 text-accent" aria-hidden="true" />
              <span className="flex-1">
                {tutorial.label} · step {step + 1}/{tutorial.steps.length}
              </span>
              <Dialog.Close asChild>
                <Button variant="ghost" size="sm" iconOnly aria-label="Close">
                  <X className="h-4 w-4" />
                </Button>
              </Dialog.Close>
            </div>
            <div className="px-5 py-4">
              <Dialog.Title className="text-base font-semibold">{current.title}</Dialog.Title>
              <p className="mt-2 text-sm leading-relaxed text-text-dim">{current.body}</p>
            </div>
            <div className="flex items-center gap-3 border-t border-line px-5 py-3">
              <div className="flex flex-1 items-center gap-1.5">
                {tutorial.steps.map((_, i) => (
                  <button
                    key={i}
                    type="button"
                    aria-label={`Go to step ${i + 1}`}
                    onClick={() => setStep(i)}
                    className={cn('h-1.5 rounded-full transition-all', i === step ? 'w-5 bg-accent' : 'w-1.5 bg-line hover:bg-text-faint')}
                  />
                ))}
              </div>
              <Button variant="ghost" size="sm" disabled={step === 0} onClick={() => setStep((s) => Math.max(0, s - 1))}>
                Back
              </Button>
              <Button variant="primary" size="sm" onClick={() => (step >= last ? close() : setStep((s) => s + 1))}>
                {step >= last ? 'Got it' : 'Next'}
              </Button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </>
  );
}
