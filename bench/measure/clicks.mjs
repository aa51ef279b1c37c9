// Clicking, at 20k tasks and 50k notes: from each click's event in the page to the end of the
// frame that holds its change, for completing a task on Today, starting a Jolt and ticking a
// habit; each for clicks 0.4 s apart (the page still busy with the click before: its toast, its
// burst, its chime) and for lone clicks, each after the page has been at rest.
import { setTimeout as sleep } from 'node:timers/promises';

import { runIfMain } from './lib/alone.mjs';
import { IN_VIEW_JS, onScreen, pointerClick, pointerRest, screenOf, showScreen, waitFor } from './lib/page.mjs';
import { SETTLE_MS, noteErr } from './lib/setup.mjs';
import { percentile } from './lib/stats.mjs';
import { le, ms } from './lib/table.mjs';

/** Lone clicks taken of each kind. */
const LONE_CLICKS = 5;

/** The toasts of the clicks before have gone, then the page has rested 2 s: before a lone click. */
export async function atRest(session) {
  await waitFor(session, `return document.querySelectorAll('[data-testid=toast]').length === 0;`, 20000);
  await sleep(SETTLE_MS);
}

/**
 * Clicks `target` (a selector, or a function answering one) with the driver's pointer `times`
 * times and answers p50 and p95 of the time from each click's event in the page to the end of
 * the frame in which `changed` (a script body run after each change of the page;
 * `window.__clicked` is the element clicked, `window.__clickedWas` its aria-label and
 * aria-pressed before) first holds. `before` (a function) runs before each click, `after` after
 * each, then `between` ms pass.
 */
export async function clicksToPaint(session, target, changed, { text = null, times = 20, between = 400, before = null, after = null } = {}) {
  const seen = [];
  for (let i = 0; i < times; i++) {
    if (before) await before();
    // A function gives each click's element (after the pointer has come to rest where needed).
    const css = typeof target === 'function' ? await target() : target;
    if (!css) break;
    const armed = await session.execute(
      `const [css, text] = arguments;
       ${IN_VIEW_JS}
       const target = [...document.querySelectorAll(css)].find((b) => inView(b) && (text === null || b.textContent.trim() === text));
       if (!target) return false;
       window.__clicked = target;
       window.__clickedWas = { label: target.getAttribute('aria-label'), pressed: target.getAttribute('aria-pressed') };
       window.__clickTook = null;
       const test = () => { ${changed} };
       let at = null;
       const onClick = (e) => {
         at = e.timeStamp;
         window.removeEventListener('click', onClick, true);
         check();
       };
       const check = () => {
         if (at === null || !test()) return;
         observer.disconnect();
         requestAnimationFrame(() => setTimeout(() => (window.__clickTook = performance.now() - at), 0));
       };
       const observer = new MutationObserver(check);
       observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
       window.addEventListener('click', onClick, true);
       return true;`,
      css,
      text,
    );
    if (!armed) break;
    await pointerClick(session, css, text);
    const took = await session.executeAsync(
      `const done = arguments[0];
       const end = performance.now() + 10000;
       const look = () => (window.__clickTook !== null ? done(window.__clickTook) : performance.now() > end ? done(null) : setTimeout(look, 10));
       look();`,
    );
    if (typeof took === 'number') seen.push(took);
    if (after) await after();
    await sleep(between);
  }
  return { p50: percentile(seen, 50), p95: percentile(seen, 95), clicks: seen.length };
}

/**
 * The check box of an open task's row on Today, brought into the middle of the window when none
 * shows, with the pointer come to rest on the row: a row draws its buttons once the pointer is on
 * it, as a person's is before the click.
 */
export async function openTaskBox(session) {
  const id = await session.executeAsync(
    `const done = arguments[0];
     ${IN_VIEW_JS}
     const rows = () => [...document.querySelectorAll('[data-screen=today] [data-testid=task-list] [data-task-id]')].filter((e) => !e.querySelector('.line-through'));
     const shown = () => rows().find((e) => inView(e));
     if (shown()) return done(shown().getAttribute('data-task-id'));
     rows()[0]?.scrollIntoView({ block: 'center' });
     requestAnimationFrame(() => requestAnimationFrame(() => done(shown()?.getAttribute('data-task-id') ?? null)));`,
  );
  if (!id) return null;
  // Its label names the task: Mark "<title>" done.
  const box = `[data-screen=today] [data-task-id="${id}"] button[aria-label^="Mark "][aria-label$=" done"]:not([aria-label$=" not done"])`;
  await pointerRest(session, `[data-screen=today] [data-task-id="${id}"]`);
  return (await waitFor(session, `return !!document.querySelector('${box}');`, 3000)) ? box : null;
}

const COMPLETED = `return !window.__clicked.isConnected || window.__clicked.getAttribute('aria-label') !== window.__clickedWas.label;`;

/** Completing a task: its check box, in Today's list. */
export async function completeClicks({ session }) {
  await onScreen(session, 'today');
  await sleep(SETTLE_MS);
  const box = () => openTaskBox(session);
  const apart = await clicksToPaint(session, box, COMPLETED).catch(noteErr('completing a task'));
  const lone = await clicksToPaint(session, box, COMPLETED, { times: LONE_CLICKS, between: 0, before: () => atRest(session) }).catch(noteErr('completing a task, lone clicks'));
  return { apart, lone };
}

/** Starting a Jolt from Today's header; the window turns compact, and is turned back after each click. */
export async function joltClicks(app) {
  const { session } = app;
  await onScreen(session, 'today');
  await session.execute(`document.querySelector('[data-screen=today] header')?.scrollIntoView({ block: 'start' });`);
  await sleep(300);
  const click = (more) =>
    clicksToPaint(session, '[data-screen=today] header button', `return !!document.querySelector('[data-window-mode=compact]');`, {
      text: 'Jolt',
      times: 10,
      after: async () => {
        await app.invoke('stop_timer', {});
        await app.invoke('exit_compact_mode', {});
        await waitFor(session, `return !document.querySelector('[data-window-mode=compact]') && document.querySelector('[data-screen=today]');`);
      },
      ...more,
    });
  const windowBack = await click({ between: 600 }).catch(noteErr('starting a Jolt'));
  const apart = await click({ between: 400 }).catch(noteErr('starting a Jolt, 0.4 s apart'));
  const lone = await click({ times: LONE_CLICKS, between: 0, before: () => atRest(session) }).catch(noteErr('starting a Jolt, lone clicks'));
  return { windowBack, apart, lone };
}

/** Ticking a habit: its last day, on and off again. */
export const habitClicks = ({ session }) =>
  (async () => {
    await showScreen(session, screenOf('habits'), false);
    await sleep(SETTLE_MS);
    const tick = (more) => clicksToPaint(session, '[data-testid=habit-row] [role=group] button:last-child', `return window.__clicked.getAttribute('aria-pressed') !== window.__clickedWas.pressed;`, more);
    const apart = await tick();
    const lone = await tick({ times: LONE_CLICKS, between: 0, before: () => atRest(session) });
    return { apart, lone };
  })().catch(noteErr('ticking a habit'));

// What each click is measured for: its series, how far apart its clicks came, and its target.
const FEEDBACK = { p95: 100, p50: 50 };
const CLICKS = [
  ['completing a task', 'complete', FEEDBACK, [['apart', 'clicks 0.4 s apart'], ['lone', 'lone clicks']]],
  ['starting a Jolt', 'jolt', FEEDBACK, [['windowBack', 'clicks 0.6 s after the window is back'], ['apart', 'clicks 0.4 s after the window is back'], ['lone', 'lone clicks']]],
  ['ticking a habit', 'habit', { p95: 50 }, [['apart', 'clicks 0.4 s apart'], ['lone', 'lone clicks']]],
];

export default {
  name: 'clicks',
  needs: () => ({ interaction: { complete: true, jolt: true, habit: true } }),
  rows({ typed }, t) {
    for (const [what, key, limit, series] of CLICKS) {
      for (const [s, how] of series) {
        const c = typed[key]?.[s];
        const target = limit.p50 === undefined ? `<= ${limit.p95} ms` : `<= ${limit.p95} ms, p50 <= ${limit.p50} ms`;
        const met = [le(c?.p95, limit.p95), limit.p50 === undefined ? true : le(c?.p50, limit.p50)];
        const rest = s === 'lone' ? `; each after the toasts have gone and ${SETTLE_MS / 1000} s at rest` : '';
        t.row(`20k: click to painted change, ${what}, ${how}, p95 of ${c?.clicks ?? '-'}`, ms(c?.p95), `p50 ${ms(c?.p50)}${rest}`, '', target, met.includes(null) ? null : met.every(Boolean));
      }
    }
  },
};

runIfMain(import.meta.url, 'clicks');
