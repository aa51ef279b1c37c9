// Rows from the page against bare SQL: the IPC round trip alone and Today's 200-row list, at 20k
// and 100k tasks, each the mean of many calls; a 200-task reorder at 100k tasks as drags make it.
// The round trips are taken in every app launch (lib/sessions.mjs appRun) right after its pages
// have loaded; the bare SQL figures come from the data's generation (bench --generate).
import { runIfMain } from './lib/alone.mjs';
import { le, ms, ratio } from './lib/table.mjs';

// The page's clock counts whole milliseconds: a single call is timed as 0 or 1 ms, so these
// figures are the time of all calls divided by their number.

/** Round trips from the page: the mean of `runs` sequential calls, in ms. */
export async function roundTrip(session, cmd, args, runs) {
  return session.executeAsync(
    `const [cmd, args, runs, done] = arguments;
     (async () => {
       const t0 = performance.now();
       for (let i = 0; i < runs; i++) await window.__QUILLO_IPC__.invoke(cmd, args);
       done((performance.now() - t0) / runs);
     })().catch((e) => done(String(e && e.message || e)));`,
    cmd,
    args,
    runs,
  );
}

/**
 * Reorders from the page as drags make them, one at a time with the page's own reload of the day
 * between them (back to back, each would also wait behind the reloads the last ones set off).
 * Answers the median and the slowest, in ms.
 */
export async function reorderFromPage(session, id, runs) {
  return session.executeAsync(
    `const [id, runs, done] = arguments;
     (async () => {
       const times = [];
       for (let i = 0; i < runs; i++) {
         const t0 = performance.now();
         await window.__QUILLO_IPC__.invoke('reorder_task', { id, newPosition: (i * 97) % 200, scheduledForDate: 'today' });
         times.push(performance.now() - t0);
         await new Promise((r) => setTimeout(r, 250));
       }
       times.sort((a, b) => a - b);
       done({ median: times[Math.floor(runs / 2)], slowest: times[runs - 1] });
     })().catch((e) => done(String(e && e.message || e)));`,
    id,
    runs,
  );
}


export default {
  name: 'rows',
  needs: ({ quick }) => ({ heavy: {}, ...(quick ? {} : { huge: { reorder: true } }) }),
  rows({ heavy, huge }, t) {
    for (const r of [heavy, huge]) {
      const floor = typeof r.bare.list_day === 'number' && typeof r.roundTrip === 'number' ? r.bare.list_day + r.roundTrip : null;
      t.row(`${r.label}: IPC round trip from the page (no table), mean`, ms(r.roundTrip));
      t.row(`${r.label}: Today's 200-row list from the page, mean`, ms(r.listToday), `bare SQL ${ms(r.bare.list_day)} + round trip = ${ms(floor)}`, ratio(r.listToday, floor), '<= 2x', typeof floor === 'number' && typeof r.listToday === 'number' ? r.listToday <= 2 * floor : null);
    }
    if (huge.reorder) {
      t.row('100k: 200-task reorder from the page, median', ms(huge.reorder.median), `bare SQL ${ms(huge.bare.reorder_200)}`, ratio(huge.reorder.median, huge.bare.reorder_200), '<= 20 ms', le(huge.reorder.median, 20));
      t.row('100k: 200-task reorder from the page, slowest of 21', ms(huge.reorder.slowest));
    }
  },
};

runIfMain(import.meta.url, 'rows');
