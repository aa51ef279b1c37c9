// Seen from outside (build/measure/pixels: XTEST clicks and the screen's pixels), without the
// floor on the screen: a launch's first frame, first content and blank repaints (printed with
// the start figures), then every screen and project tab clicked in turn, as a person does, each
// from its click to the last change of its pixels: visually complete.
import { setTimeout as sleep } from 'node:timers/promises';

import { documentHeld, launch, skipTutorials, startScreenPainted } from './lib/app.mjs';
import { runIfMain } from './lib/alone.mjs';
import { TABS } from './lib/page.mjs';
import { clickSeen, pageOffset, startPixels } from './lib/pixels.mjs';
import { startedMs } from './lib/proc.mjs';
import { SETTLE_MS } from './lib/setup.mjs';
import { ms, ratio } from './lib/table.mjs';

/** What a person clicks for each screen: the sidebar's and the footer's buttons, by their text. */
const SCREEN_BUTTONS = [
  ['notes', 'Notes'],
  ['habits', 'Habits'],
  ['recurring', 'Recurring'],
  ['planner', 'Planner'],
  ['copilot', 'Co-pilot'],
  ['skills', 'Skills'],
  ['inbox', 'Notifications'],
  ['keychain', 'Keychain'],
  ['coffee', 'Coffee'],
  ['system', 'System'],
  ['archived', 'Archived projects'],
  ['settings', 'Settings'],
  ['today', 'Today'],
  ['board', 'Board'],
  ['reports', 'Reports'],
  ['dashboard', 'Projects'],
];
// Never at rest by design: System redraws the machine's figures every second, and the
// co-pilot's mascot breathes and blinks without end.
const LIVE_SCREENS = new Map([
  ['system', 'live figures, redrawn every second'],
  ['copilot', 'its mascot breathes and blinks without end'],
]);

// Screens whose design sets an entrance of their own: visually complete within it and 100 ms.
// Skills is clicked right after the co-pilot screen, where the Ask AI button is not shown: it
// comes back with the skills screen, scaling in over its designed 0.25 s.
const DESIGNED_ENTRANCE = new Map([
  ['reports', { ms: 420, what: 'its five tiles fade in 0.05 s apart, 0.22 s each' }],
  ['skills', { ms: 250, what: 'after the co-pilot screen, the Ask AI button scales in again over 0.25 s' }],
]);
const COMPLETE_MS = 250;

/**
 * A launch watched from outside on the current folders: from the process's start, the window's
 * first frame, its frames before the first with content (more than 16 colours: a blank window
 * repainted), the first content and the last change; then, with `screens`, every screen and
 * project tab clicked in turn, as a person does, each from its click to its last change.
 */
export async function visualRun(label, { screens = false } = {}) {
  const px = startPixels();
  const r = { label, screens: {} };
  try {
    const watching = px.ask('watch 2000 30000');
    const app = await launch({ env: process.env });
    try {
      const { session } = app;
      await session.setTimeouts({ script: 300000 });
      const started = startedMs(app.pid());
      const frames = (await watching)
        .filter((l) => l.startsWith('frame '))
        .map((l) => {
          const [, t, changed, colours] = l.split(' ').map(Number);
          return { t: t - started, changed, colours };
        })
        // The window of the launch before may still have been going away.
        .filter((f) => f.t >= 0);
      const content = frames.findIndex((f) => f.colours > 16);
      r.firstFrame = frames[0]?.t ?? null;
      r.firstContent = content >= 0 ? frames[content].t : null;
      r.lastChange = frames.at(-1)?.t ?? null;
      // The window's first appearance is one frame; each further one before the content is a blank repaint.
      r.blankRepaints = content > 0 ? content - 1 : content === 0 ? 0 : null;
      r.held = await documentHeld(session);
      if (!screens) return r;
      await startScreenPainted(session);
      await skipTutorials(session);
      await sleep(SETTLE_MS);
      const offset = await pageOffset(session, px);
      if (!offset) return r;
      for (const [kind, text] of SCREEN_BUTTONS) {
        r.screens[kind] = await clickSeen(session, px, offset, 'nav button, footer button, aside button, button', text);
      }
      // A project from its card, then its tabs.
      r.screens.project = await clickSeen(session, px, offset, '[data-screen=dashboard] [data-testid=project-grid] > *');
      for (const t of [...TABS.slice(1), TABS[0]]) r.screens[`project:${t.tab}`] = await clickSeen(session, px, offset, '[data-screen=project] [role=tab]', t.label);
    } finally {
      await app.close();
    }
  } finally {
    px.stop();
  }
  return r;
}

export default {
  name: 'visual',
  needs: () => ({ visualEmpty: { screens: true }, visualHeavy: { screens: true } }),
  screenRows(name, { visualEmpty, visualHeavy }, t) {
    const seenHeavy = visualHeavy.screens?.[name];
    if (seenHeavy === undefined) return;
    const seenEmpty = visualEmpty.screens?.[name];
    const live = LIVE_SCREENS.has(name);
    const designed = DESIGNED_ENTRANCE.get(name);
    const limit = designed ? designed.ms + 100 : COMPLETE_MS;
    const target = live ? '' : `<= ${limit} ms, <= 1.5x`;
    const ok = live || !seenHeavy || typeof seenHeavy.last !== 'number' ? null : seenHeavy.last <= limit && (typeof seenEmpty?.last === 'number' ? seenHeavy.last <= 1.5 * seenEmpty.last : true);
    const why = live ? `${LIVE_SCREENS.get(name)}; ` : designed ? `${designed.what}: ${ms(designed.ms)}; ` : '';
    t.row(
      `20k: ${name} visually complete after the click (last change of its pixels)`,
      ms(seenHeavy?.last),
      `${why}first change ${ms(seenHeavy?.first)}, ${seenHeavy?.count ?? '-'} changes; empty ${ms(seenEmpty?.last)}`,
      ratio(seenHeavy?.last, seenEmpty?.last),
      target,
      ok,
    );
  },
};

runIfMain(import.meta.url, 'visual');
