// The notes graph at 50,000 notes: from the click to the first graph painted (the page's own
// mark) and the longest frame gap until its layout has settled, for the open note's links and
// for the notebook's most linked notes; then the frame gaps while it is dragged and zoomed.
import { setTimeout as sleep } from 'node:timers/promises';

import { runIfMain } from './lib/alone.mjs';
import { centreOf, screenOf, showScreen, startFrameGaps, stopFrameGaps } from './lib/page.mjs';
import { SETTLE_MS } from './lib/setup.mjs';
import { le, ms } from './lib/table.mjs';

/**
 * Clicks `selector` (a button that shows the graph or changes what it holds) and answers the time
 * to the frame after the graph's first drawing, the time until its layout has settled, and the
 * longest gap between frames from the click until then.
 */
async function graphShown(session, selector) {
  return session.executeAsync(
    `const [selector, done] = arguments;
     const button = [...document.querySelectorAll(selector)].find((b) => b.offsetParent !== null);
     if (!button) return done(null);
     const t0 = performance.now();
     let last = t0, worst = 0, run = true, painted = null;
     const tick = () => { const now = performance.now(); worst = Math.max(worst, now - last); last = now; if (run) requestAnimationFrame(tick); };
     requestAnimationFrame(tick);
     button.click();
     const look = () => {
       const mark = performance.getEntriesByName('quillo:painted:graph').find((m) => m.startTime > t0);
       if (painted === null && mark) painted = mark.startTime - t0;
       const settled = document.querySelector('[data-testid=notes-graph][data-settled]');
       if ((painted !== null && settled) || performance.now() - t0 > 60000) {
         run = false;
         return done({ painted, settled: settled ? performance.now() - t0 : null, worst, caption: document.querySelector('[data-testid=graph-caption]')?.textContent ?? '' });
       }
       requestAnimationFrame(look);
     };
     look();`,
    selector,
  );
}

/** The longest gap between frames while the graph is zoomed in and out by the wheel, one turn a frame, in the page. */
const graphZoomJank = (session) =>
  session.executeAsync(
    `const done = arguments[0];
     const c = document.querySelector('[data-testid=notes-graph]');
     if (!c) return done(null);
     const r = c.getBoundingClientRect();
     let last = performance.now(), worst = 0, i = 0;
     const step = () => {
       const now = performance.now();
       worst = Math.max(worst, now - last);
       last = now;
       if (i < 90) c.dispatchEvent(new WheelEvent('wheel', { deltaY: i < 45 ? -40 : 40, clientX: r.left + r.width * 0.4, clientY: r.top + r.height * 0.4, bubbles: true, cancelable: true }));
       if (++i < 100) requestAnimationFrame(step);
       else done(worst);
     };
     requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(step); });`,
  );

// The open note's graph button: its name is its tooltip.
const TOGGLE = ['title', 'aria-label'].map((a) => `[data-testid=note-pane] button[${a}="Toggle graph"]`).join(', ');

/**
 * The notes graph at 50,000 notes, from the notes screen with its first note open: that note's
 * links, then the whole notebook's most linked notes, each from the click to the first painted
 * graph and until it has settled; then the frame gaps while it is dragged by the pointer and
 * zoomed by the wheel.
 */
export async function graphFigures(app) {
  const { session } = app;
  await showScreen(session, screenOf('notes'), false);
  await session.executeAsync(
    `const [toggle, done] = arguments;
     const end = performance.now() + 30000;
     const look = () => (document.querySelector(toggle) || performance.now() > end ? done() : setTimeout(look, 20));
     look();`,
    TOGGLE,
  );
  await sleep(SETTLE_MS);
  const g = {};
  g.note = await graphShown(session, TOGGLE);
  await sleep(SETTLE_MS);
  g.whole = await graphShown(session, '[role=group][aria-label="Graph of"] button[aria-pressed=false]');
  await sleep(500);
  const c = await centreOf(session, '[data-testid=notes-graph]');
  if (c) {
    await startFrameGaps(session);
    const moves = [];
    for (let i = 1; i <= 30; i++) moves.push({ type: 'pointerMove', duration: 30, origin: 'viewport', x: c.x + Math.round(150 * Math.sin(i / 5)), y: c.y + Math.round(100 * Math.sin(i / 7)) });
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: c.x, y: c.y }, { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 }] }],
    });
    await session.cmd('DELETE', '/actions');
    await sleep(300);
    g.pan = await stopFrameGaps(session);
    g.zoom = await graphZoomJank(session);
  }
  // Back to the note, so the screens after find it as they would.
  await session.execute(`document.querySelector(arguments[0])?.click();`, TOGGLE);
  return g;
}

export default {
  name: 'graph',
  needs: () => ({ heavy: { graph: true } }),
  rows({ heavy }, t) {
    for (const [what, key] of [["the open note's links", 'note'], ["the notebook's most linked notes", 'whole']]) {
      const x = heavy.graph?.[key];
      t.row(`notes graph, ${what}: click to first graph painted`, ms(x?.painted), x ? `${x.caption || 'nothing left out'}` : 'not measured', '', '<= 500 ms', le(x?.painted, 500));
      t.row(`notes graph, ${what}: longest frame gap until settled`, ms(x?.worst), x ? `settled after ${ms(x.settled)}` : '', '', '<= 50 ms', le(x?.worst, 50));
    }
    t.row('notes graph: longest frame gap while dragged by the pointer', ms(heavy.graph?.pan), '', '', '<= 50 ms', le(heavy.graph?.pan, 50));
    t.row('notes graph: longest frame gap while zoomed (wheel events sent in the page)', ms(heavy.graph?.zoom), '', '', '<= 50 ms', le(heavy.graph?.zoom, 50));
  },
};

runIfMain(import.meta.url, 'graph');
