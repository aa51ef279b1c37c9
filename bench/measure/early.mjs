// The first click after start: a fresh launch per screen on the 20k folders, the screen opened
// 0.5 s and 1 s after the start screen was painted, at once (a click does not wait for the page
// to settle), to its paint.
import { launch, startScreenPainted } from './lib/app.mjs';
import { runIfMain } from './lib/alone.mjs';
import { SCREENS, paintAfter, projectMarker, screenOf, visitNow } from './lib/page.mjs';
import { le, ms, paintMs } from './lib/table.mjs';

export const DELAYS = [500, 1000];

/** The screens a person can open from the start screen, and a project. */
const EARLY_KINDS = [...SCREENS.map((s) => s.kind).filter((k) => k !== 'dashboard'), 'project'];
/** What --quick opens. */
const QUICK_KINDS = ['settings', 'habits', 'notes', 'project'];

/**
 * A fresh launch per screen on the current folders: the screen opened `delay` ms after the start
 * screen was painted, at once; answers each screen's paint.
 */
export async function earlyVisits(delay, projectId, quick) {
  const out = {};
  for (const kind of quick ? QUICK_KINDS : EARLY_KINDS) {
    const app = await launch({ env: process.env });
    try {
      const { session } = app;
      await session.setTimeouts({ script: 300000 });
      const painted = await startScreenPainted(session);
      await session.executeAsync(
        `const [at, done] = arguments;
         setTimeout(done, Math.max(0, at - (performance.timeOrigin + performance.now())));`,
        painted + delay,
      );
      out[kind] =
        kind === 'project'
          ? await paintAfter(session, projectMarker(projectId), { nav: `project/${projectId}` }, 60000, false)
          : await visitNow(session, screenOf(kind), false);
    } finally {
      await app.close();
    }
  }
  return out;
}

export default {
  name: 'early',
  needs: () => ({ early: true }),
  screenRows(name, { early }, t) {
    for (const delay of DELAYS) {
      const e = early[delay]?.[name];
      if (e !== undefined) t.row(`20k: ${name} first visit ${delay / 1000} s after the start screen painted`, ms(paintMs(e)), e ? `${e.via}, a launch of its own` : 'not painted within 60 s', '', '<= 100 ms', le(paintMs(e), 100));
    }
  },
};

runIfMain(import.meta.url, 'early');
