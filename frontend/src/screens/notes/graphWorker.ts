// The notes graph's layout, off the page's thread: a batch of steps per ask (see graphRun.ts); it must not import that module, which starts it.
import { LayoutSteps, type LayoutAnswer, type LayoutAsk } from './graphLayout';

const scope = self as unknown as { onmessage: ((e: MessageEvent<LayoutAsk>) => void) | null; postMessage: (answer: LayoutAnswer) => void };
let layout: { run: number; steps: LayoutSteps } | null = null;

scope.onmessage = (e) => {
  const ask = e.data;
  if (ask.type === 'start') layout = { run: ask.run, steps: new LayoutSteps(ask.points, ask.edges, ask.width, ask.height) };
  else if (!layout || layout.run !== ask.run) return;
  if (!layout) return;
  scope.postMessage({ run: layout.run, points: layout.steps.batch(), done: layout.steps.done });
};
