// First visits: every screen and project tab painted after navigation from a page at rest, its
// first and its later visit, at 20k tasks and 50k notes (a second round of visits in the same
// launch), Upcoming against the empty data, and every screen's first visit at 100k tasks
// (lib/page.mjs paintAfter: the frame after the one that first holds the screen's content).
import { runIfMain } from './lib/alone.mjs';
import { SCREENS, SCREEN_NAMES, TABS, showProject, showScreen, showTab } from './lib/page.mjs';
import { le, ms, paintMs, ratio } from './lib/table.mjs';

/** Every screen once, then every project tab once; answers the paint of each by name. */
export async function visitAll(session, projectId, allowEmpty, skip = []) {
  const out = {};
  for (const screen of SCREENS) {
    if (skip.includes(screen.kind)) continue;
    out[screen.kind] = await showScreen(session, screen, allowEmpty);
  }
  if (projectId) {
    out.project = await showProject(session, projectId);
    for (const t of TABS.slice(1)) out[`project:${t.tab}`] = await showTab(session, t);
    out['project:board'] = await showTab(session, TABS[0]);
  }
  return out;
}

export default {
  name: 'visits',
  needs: ({ quick }) => ({ empty: {}, heavy: { visits: 'twice' }, ...(quick ? {} : { huge: { visits: 'once' } }) }),
  screenRows(name, { heavy }, t) {
    const first = name === 'today' ? heavy.todayAfterNav : paintMs(heavy.first?.[name]);
    const later = paintMs(heavy.later?.[name]);
    const seen = heavy.first?.[name];
    const what =
      name === 'dashboard' ? 'the start screen; this is a return to it'
      : name === 'project:board' ? 'the project opens on it (see project); a return to it'
      : name === 'today' ? 'from the start screen, median of the starts'
      : seen ? `${seen.via}, in the page after ${ms(seen.dom)}`
      : 'not painted within 60 s';
    t.row(`20k: ${name} painted after navigation, first visit`, ms(first), what, '', name === 'dashboard' ? '' : '<= 100 ms', name === 'dashboard' ? null : le(first, 100));
    t.row(`20k: ${name} painted after navigation, later visit`, ms(later), heavy.later?.[name] ? `${heavy.later[name].via}, in the page after ${ms(heavy.later[name].dom)}` : '');
  },
  rows({ empty, heavy, huge }, t) {
    t.row('notes: painted with 50,000 notes, first visit', ms(paintMs(heavy.first?.notes)), '', '', '<= 100 ms', le(paintMs(heavy.first?.notes), 100));
    const up = paintMs(heavy.first?.upcoming);
    const none = paintMs(empty.first?.upcoming);
    t.row('Upcoming painted after navigation, first visit, 20k vs empty', ms(up), `empty ${ms(none)}`, ratio(up, none), '<= 2x', typeof up === 'number' && typeof none === 'number' ? up <= 2 * none : null);
    for (const name of SCREEN_NAMES) if (huge.first?.[name]) t.row(`100k/50k: ${name} painted after navigation, first visit`, ms(paintMs(huge.first[name])));
  },
};

runIfMain(import.meta.url, 'visits');
