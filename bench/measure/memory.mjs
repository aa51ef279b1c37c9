// Memory: the floor's on its own; then PSS and private memory of all the app's windows (the app's
// process and its web processes), read beside the floor's three views running at the same time,
// before the visits, after every screen once, after a second round with the scrolls, drags and
// the graph, and 30 s back on Today; the back end's own PSS at 20k and at 100k tasks. The
// readings are taken in lib/sessions.mjs appRun, at those moments of its launch.
import { runIfMain } from './lib/alone.mjs';
import { le, mb, ratio } from './lib/table.mjs';

export default {
  name: 'memory',
  needs: ({ quick }) => ({
    floor: true,
    empty: {},
    heavy: { visits: 'twice', jank: true, graph: true, back: true },
    ...(quick ? {} : { huge: { visits: 'once' } }),
  }),
  rows({ floor, empty, heavy, huge }, t) {
    const { floorPssOne, refThree } = floor;
    t.row('floor on its own: PSS, one view painted', mb(floorPssOne));
    t.row('floor on its own: PSS, three views (two hidden) loaded', mb(refThree.pss));
    for (const r of [empty, heavy]) t.row(`${r.label}: PSS all windows (${r.pages} pages) before the visits`, mb(r.pssBefore), `floor's three views then ${mb(r.floorBefore)}`, ratio(r.pssBefore, r.floorBefore));
    t.row(`20k: PSS all windows after visiting every screen`, mb(heavy.pssFirstVisits), `floor's three views then ${mb(heavy.floorFirstVisits)}`, ratio(heavy.pssFirstVisits, heavy.floorFirstVisits), '<= 1.15x', typeof heavy.floorFirstVisits === 'number' ? heavy.pssFirstVisits <= 1.15 * heavy.floorFirstVisits : null);
    t.row(`20k: PSS all windows after a second visit of every screen, scrolling and dragging`, mb(heavy.pssAfter), `floor's three views then ${mb(heavy.floorAfter)}`, ratio(heavy.pssAfter, heavy.floorAfter));
    t.row(`20k: PSS all windows after every screen twice with scrolling, against before the visits`, mb(heavy.pssAfter), `before the visits ${mb(heavy.pssBefore)}`, ratio(heavy.pssAfter, heavy.pssBefore), '<= 1.3x', typeof heavy.pssBefore === 'number' ? heavy.pssAfter <= 1.3 * heavy.pssBefore : null);
    t.row(`20k: private memory all windows then, against before the visits`, mb(heavy.ownAfter), `before the visits ${mb(heavy.ownBefore)}`, ratio(heavy.ownAfter, heavy.ownBefore));
    t.row(`20k: PSS all windows 30 s back on Today`, mb(heavy.pssReturn), `before the visits ${mb(heavy.pssBefore)}`, ratio(heavy.pssReturn, heavy.pssBefore), 'within 10 %', typeof heavy.pssReturn === 'number' ? Math.abs(heavy.pssReturn / heavy.pssBefore - 1) <= 0.1 : null);
    t.row(`20k: floor's three views at that moment`, mb(heavy.floorReturn), '', ratio(heavy.pssReturn, heavy.floorReturn));
    for (const r of [empty, heavy]) {
      t.row(`${r.label}: private memory all windows before the visits`, mb(r.ownBefore), `floor's then ${mb(r.floorOwnBefore)}`, ratio(r.ownBefore, r.floorOwnBefore));
      t.row(`${r.label}: private memory all windows after the visits`, mb(r.ownAfter), `floor's then ${mb(r.floorOwnAfter)}`, ratio(r.ownAfter, r.floorOwnAfter));
    }
    t.row(`20k: private memory all windows 30 s back on Today`, mb(heavy.ownReturn), `before the visits ${mb(heavy.ownBefore)}`, ratio(heavy.ownReturn, heavy.ownBefore));
    t.row(`20k: back-end process PSS after the second visits and the drags`, mb(heavy.backendAfter), `the web processes ${mb(heavy.webAfter)}`);
    t.row(`100k/50k: back-end process PSS after visiting every screen`, mb(huge.backendAfter), `the web processes ${mb(huge.webAfter)}`, '', '<= 150 MiB', le(huge.backendAfter, 150));
    t.row(`100k/50k: PSS all windows after visiting every screen once`, mb(huge.pssAfter), `floor's three views then ${mb(huge.floorAfter)}`, ratio(huge.pssAfter, huge.floorAfter));
  },
};

runIfMain(import.meta.url, 'memory');
