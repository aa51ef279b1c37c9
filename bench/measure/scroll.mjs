// Frame gaps while scrolling and dragging, at 20k tasks and 50k notes: the longest gap between
// frames while Upcoming, the boards, a project's list, the planner and the notes list scroll,
// and while a row or a card is dragged by the pointer (the planner's by the page's own drag).
import { setTimeout as sleep } from 'node:timers/promises';

import { runIfMain } from './lib/alone.mjs';
import { TABS, centreOf, screenOf, showProject, showScreen, showTab, startFrameGaps, stopFrameGaps } from './lib/page.mjs';
import { noteErr } from './lib/setup.mjs';
import { le, ms } from './lib/table.mjs';

/** The element that scrolls the content `selector` names: the tallest scrolling box holding it. */
const SCROLLER_JS = `
  const scrollerOf = (selector) => {
    let best = null;
    for (const e of document.querySelectorAll(selector)) {
      for (let x = e; x; x = x.parentElement) {
        const style = getComputedStyle(x);
        if (x.scrollHeight > x.clientHeight + 20 && /(auto|scroll)/.test(style.overflowY)) {
          if (!best || x.scrollHeight > best.scrollHeight) best = x;
          break;
        }
      }
    }
    return best;
  };`;

/** The longest gap between frames while the list scrolls towards its end and back. */
async function scrollJank(session, selector, step = 900, maxFrames = 240) {
  return session.executeAsync(
    `const [selector, by, maxFrames, done] = arguments;
     ${SCROLLER_JS}
     const area = scrollerOf(selector);
     if (!area) return done(null);
     let last = performance.now(), worst = 0, frames = 0, down = true;
     const step = () => {
       const now = performance.now();
       worst = Math.max(worst, now - last);
       last = now;
       area.scrollTop += down ? by : -by;
       if (down && (area.scrollTop + area.clientHeight >= area.scrollHeight - 2 || frames >= maxFrames / 2)) down = false;
       if (++frames < maxFrames && !(!down && area.scrollTop === 0)) requestAnimationFrame(step);
       else { area.scrollTop = 0; done(worst); }
     };
     area.scrollTop = 0;
     requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(step); });`,
    selector,
    step,
    maxFrames,
  );
}

/**
 * The longest gap between frames while `from` is dragged by pointer onto `to` (both on screen)
 * and dropped, and for a second after (the drop's own work). Null when there is nothing to drag.
 * The points are read in the page: the driver refuses the rectangle of an element partly hidden.
 */
async function pointerDragJank(app, from, to, { hover = null, dy = 0, steps = 24 } = {}) {
  const { session } = app;
  if (hover) {
    const h = await centreOf(session, hover);
    if (!h) return null;
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: h.x, y: h.y }] }],
    });
    await sleep(200);
  }
  // A list scrolled back just before mounts its first rows again on its next frames.
  let a = null;
  let b = null;
  for (let tries = 0; tries < 40 && !(a && b); tries++) {
    if (tries > 0) await sleep(50);
    a = await centreOf(session, from);
    b = await centreOf(session, to);
  }
  if (!a || !b) return null;
  const moves = [];
  for (let i = 1; i <= steps; i++) moves.push({ type: 'pointerMove', duration: 30, origin: 'viewport', x: Math.round(a.x + ((b.x - a.x) * i) / steps), y: Math.round(a.y + ((b.y + dy - a.y) * i) / steps) });
  await startFrameGaps(session);
  await session.cmd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', duration: 0, origin: 'viewport', x: a.x, y: a.y },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', duration: 50, origin: 'viewport', x: a.x, y: a.y + 8 },
          ...moves,
          { type: 'pause', duration: 150 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await session.cmd('DELETE', '/actions');
  await sleep(1000);
  return stopFrameGaps(session);
}

/**
 * The planner's cards are dragged the page's own way (HTML drag and drop), which the driver's
 * pointer does not start: the drag's events are sent in the page, one slot further per frame.
 */
async function plannerDragJank(session) {
  return session.executeAsync(
    `const done = arguments[0];
     const chip = document.querySelector('[data-testid=planner-side] [data-testid=planner-chip]');
     const slots = [...document.querySelectorAll('[data-testid=planner-slot]')].filter((s) => s.childElementCount === 0).slice(0, 40);
     if (!chip || slots.length < 2) return done(null);
     let dt;
     try { dt = new DataTransfer(); } catch { return done(null); }
     const send = (target, type) => target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
     let last = performance.now(), worst = 0, i = 0;
     send(chip, 'dragstart');
     const step = () => {
       const now = performance.now();
       worst = Math.max(worst, now - last);
       last = now;
       if (i > 0) send(slots[i - 1], 'dragleave');
       if (i < slots.length) {
         send(slots[i], 'dragenter');
         send(slots[i], 'dragover');
         i += 1;
         return requestAnimationFrame(step);
       }
       send(slots[slots.length - 1], 'drop');
       send(chip, 'dragend');
       const end = performance.now() + 1000;
       const after = () => {
         const t = performance.now();
         worst = Math.max(worst, t - last);
         last = t;
         if (t < end) requestAnimationFrame(after);
         else done(worst);
       };
       requestAnimationFrame(after);
     };
     requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(step); });`,
  );
}

/** Every scroll and drag, each from its screen shown; answers the longest gap of each by name. */
export async function scrollAndDrag(app, generated, allowEmpty) {
  const { session } = app;
  const j = {};
  await showScreen(session, screenOf('upcoming'), allowEmpty);
  j.upcomingScroll = await scrollJank(session, '[data-testid=task-list]').catch(noteErr('Upcoming scroll'));
  await session.execute(`document.querySelector('main').scrollTop = 0;`);
  j.upcomingDrag = await pointerDragJank(app, '[data-testid=task-list] > [data-index="1"] [data-testid=drag-handle]', '[data-testid=task-list] > [data-index="4"]', {
    hover: '[data-testid=task-list] > [data-index="1"]',
    dy: 10,
    steps: 12,
  }).catch(noteErr('Upcoming drag'));
  await showScreen(session, screenOf('board'), allowEmpty);
  j.boardScroll = await scrollJank(session, '[data-testid=all-projects-board] [data-testid=column-cards]', 600).catch(noteErr('board scroll'));
  // A card is pressed once the pointer has come to rest on it, as a person's does: its tools
  // mount on that first hover, not in the frame of the press.
  const boardCard = '[data-testid=all-projects-board] > [data-index="0"] [data-testid=board-card][data-index="2"]';
  j.boardDrag = await pointerDragJank(app, boardCard, '[data-testid=all-projects-board] > [data-index="1"] [data-testid=board-card][data-index="3"]', {
    hover: boardCard,
  }).catch(noteErr('board drag'));
  if (generated.projectId) {
    await showProject(session, generated.projectId);
    j.projectBoardScroll = await scrollJank(session, '[data-testid=project-board] [data-testid=column-cards]', 600).catch(noteErr('project board scroll'));
    const backlogCard = '[data-column=backlog] [data-testid=board-card][data-index="2"]';
    j.projectBoardDrag = await pointerDragJank(app, backlogCard, '[data-column=today] [data-testid=board-card], [data-column=today] [data-testid=column-cards]', {
      hover: backlogCard,
    }).catch(noteErr('project board drag'));
    await showTab(session, TABS[1]);
    j.projectListScroll = await scrollJank(session, '[data-testid=task-list]').catch(noteErr('project list scroll'));
    await showTab(session, TABS[0]);
  }
  await showScreen(session, screenOf('planner'), allowEmpty);
  j.plannerScroll = await scrollJank(session, '[data-testid=planner-grid]', 300).catch(noteErr('planner scroll'));
  j.plannerDrag = await plannerDragJank(session).catch(noteErr('planner drag'));
  await showScreen(session, screenOf('notes'), allowEmpty);
  j.notesScroll = await scrollJank(session, '[data-testid=notes-tree-scroll]').catch(noteErr('notes list scroll'));
  return j;
}

const GAPS = [
  ['Upcoming, scrolling', 'upcomingScroll'],
  ['Upcoming, dragging a row', 'upcomingDrag'],
  ['board, scrolling a column', 'boardScroll'],
  ['board, dragging a card to another project', 'boardDrag'],
  ['project board, scrolling Backlog', 'projectBoardScroll'],
  ['project board, dragging a card to Today', 'projectBoardDrag'],
  ['project list, scrolling', 'projectListScroll'],
  ['planner, scrolling the week', 'plannerScroll'],
  ['planner, dragging a task over the week', 'plannerDrag'],
  ['notes list, scrolling', 'notesScroll'],
];

export default {
  name: 'scroll',
  needs: () => ({ heavy: { jank: true } }),
  rows({ heavy }, t) {
    for (const [what, key] of GAPS) {
      const x = heavy.jank?.[key];
      t.row(`20k: longest frame gap, ${what}`, ms(x), x === null || x === undefined ? 'not measured' : '', '', '<= 50 ms', le(x, 50));
    }
    t.row('notes list, dragging', '-', 'the notes list has no drag');
    t.row('project list, dragging', '-', 'the project list has no drag');
  },
};

runIfMain(import.meta.url, 'scroll');
