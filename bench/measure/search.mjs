// Searches from the page at 100k tasks and 50k notes (20k with --quick): single calls one query
// after another, as a person types them, the median of 40 and the slowest.
import { runIfMain } from './lib/alone.mjs';
import { le, ms } from './lib/table.mjs';

export const SEARCH_WORDS = ['review', 'zephyr', 'kalo', 'stamire', 'sen', 'tri pel', 'dorbri', 'wex'];

/** Single calls from the page, one query after another (as a person types them): the median, in ms. */
export async function medianCall(session, cmd, queries, rounds = 5) {
  return session.executeAsync(
    `const [cmd, queries, rounds, done] = arguments;
     (async () => {
       const times = [];
       for (let r = 0; r < rounds; r++) for (const query of queries) {
         const t0 = performance.now();
         await window.__QUILLO_IPC__.invoke(cmd, { query, limit: 20 });
         times.push(performance.now() - t0);
       }
       times.sort((a, b) => a - b);
       done({ p50: times[Math.floor(times.length / 2)], slowest: times[times.length - 1], calls: times.length });
     })().catch((e) => done(String(e && e.message || e)));`,
    cmd,
    queries,
    rounds,
  );
}


export default {
  name: 'search',
  needs: ({ quick }) => (quick ? { heavy: { search: true } } : { huge: { search: true } }),
  rows({ heavy, huge, quick }, t) {
    for (const [what, key] of [['task search', 'searchTasks'], ['note search', 'searchNotes']]) {
      const x = quick ? heavy[key] : huge[key];
      t.row(`${quick ? '20k' : '100k'}/50k: ${what} from the page, p50 of ${x?.calls ?? '-'}`, ms(x?.p50), `slowest ${ms(x?.slowest)}`, '', '<= 50 ms', le(x?.p50, 50));
    }
  },
};

runIfMain(import.meta.url, 'search');
