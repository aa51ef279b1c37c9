import type { GraphEdge } from '../../api/types';
import { LayoutSteps, type GraphPoint, type LayoutAnswer, type LayoutAsk } from './graphLayout';

/** Settles a layout, one batch per frame; `onPoints` hears each; answers a stop. */
export type LayoutRunner = (
  points: GraphPoint[],
  edges: readonly GraphEdge[],
  width: number,
  height: number,
  onPoints: (points: GraphPoint[], done: boolean) => void,
) => () => void;

/** The layout on the page's own thread, a batch per frame: where no worker can be started. */
export const runOnPage: LayoutRunner = (points, edges, width, height, onPoints) => {
  const steps = new LayoutSteps(points, edges, width, height);
  let handle = requestAnimationFrame(function tick() {
    const next = steps.batch();
    onPoints(next, steps.done);
    if (!steps.done) handle = requestAnimationFrame(tick);
  });
  return () => cancelAnimationFrame(handle);
};

/**
 * The layout in a worker, so that its steps (every pair of notes, every step) never hold up a
 * frame of the page. The next batch is asked for once the page has drawn the last one: the
 * drawing settles at the page's pace and a slow worker only makes it settle later. A worker
 * that cannot start, or fails, hands the layout to the page's thread.
 */
export function workerRunner(): { run: LayoutRunner; close: () => void } {
  let worker: Worker | null = null;
  let broken = typeof Worker === 'undefined';
  let runs = 0;
  let current: { run: number; onPoints: (points: GraphPoint[], done: boolean) => void; frame: number; fallback: () => void } | null = null;
  let stopFallback: (() => void) | null = null;

  const start = (): Worker | null => {
    if (worker || broken) return worker;
    try {
      worker = new Worker(new URL('./graphWorker.ts', import.meta.url), { type: 'module' });
    } catch {
      broken = true;
      return null;
    }
    worker.onmessage = (e: MessageEvent<LayoutAnswer>) => {
      const at = current;
      if (!at || e.data.run !== at.run) return;
      at.onPoints(e.data.points, e.data.done);
      if (!e.data.done) at.frame = requestAnimationFrame(() => worker?.postMessage({ type: 'next', run: at.run } satisfies LayoutAsk));
    };
    worker.onerror = () => {
      broken = true;
      worker?.terminate();
      worker = null;
      current?.fallback();
    };
    return worker;
  };

  const run: LayoutRunner = (points, edges, width, height, onPoints) => {
    stopFallback?.();
    stopFallback = null;
    if (current) cancelAnimationFrame(current.frame);
    const id = ++runs;
    const fallback = () => {
      if (current?.run === id) stopFallback = runOnPage(points, edges, width, height, onPoints);
    };
    current = { run: id, onPoints, frame: 0, fallback };
    const w = start();
    if (w) w.postMessage({ type: 'start', run: id, points, edges, width, height } satisfies LayoutAsk);
    else fallback();
    return () => {
      if (current?.run !== id) return;
      cancelAnimationFrame(current.frame);
      current = null;
      stopFallback?.();
      stopFallback = null;
    };
  };

  return {
    run,
    close: () => {
      if (current) cancelAnimationFrame(current.frame);
      current = null;
      stopFallback?.();
      worker?.terminate();
      worker = null;
    },
  };
}
