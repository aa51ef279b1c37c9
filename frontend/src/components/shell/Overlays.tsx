import { Suspense, useEffect, useState } from 'react';
import { useOpenedOnce } from './shellParts';
import { preloadable } from '../../lib/preloadable';
import { useBurstStore } from '../../stores/burstStore';
import { useTimerStore } from '../../stores/timerStore';
import { useToastStore } from '../../stores/toastStore';
import { isBreakPhase } from '../jolt/breakPhase';

// The toasts, the break's cover and the completion check draw with an animation library the
// start screen has no other use for: their code is fetched with the rest of the idle warm-up, or
// as soon as one of them has something to show.
const ToasterPart = preloadable(() => import('./Toaster').then((m) => m.Toaster));
const BreakOverlayPart = preloadable(() => import('../jolt/BreakOverlay').then((m) => m.BreakOverlay));
const CompletionBurstPart = preloadable(() => import('../jolt/CompletionBurst').then((m) => m.CompletionBurst));

let warmed = false;
const onWarmed = new Set<() => void>();

/** Fetches the layers' code (a step of the page's idle warm-up); they are then mounted at once. */
export function warmOverlays(): Promise<void> {
  return Promise.all([ToasterPart, BreakOverlayPart, CompletionBurstPart].map((p) => p.preload())).then(() => {
    warmed = true;
    onWarmed.forEach((f) => f());
  });
}

/** The main window's layers above the screens. */
export function Overlays() {
  const [warm, setWarm] = useState(warmed);
  useEffect(() => {
    const done = () => setWarm(true);
    onWarmed.add(done);
    if (warmed) done();
    return () => {
      onWarmed.delete(done);
    };
  }, []);
  const toasts = useToastStore((s) => s.toasts.length > 0);
  const onBreak = useTimerStore((s) => isBreakPhase(s.session?.phase));
  const bursting = useBurstStore((s) => s.visible);
  const toaster = useOpenedOnce(warm || toasts);
  const breakCover = useOpenedOnce(warm || onBreak);
  const burst = useOpenedOnce(warm || bursting);
  return (
    <>
      {toaster && (
        <Suspense fallback={null}>
          <ToasterPart.Component />
        </Suspense>
      )}
      {breakCover && (
        <Suspense fallback={null}>
          <BreakOverlayPart.Component />
        </Suspense>
      )}
      {burst && (
        <Suspense fallback={null}>
          <CompletionBurstPart.Component />
        </Suspense>
      )}
    </>
  );
}
