// Start: the floor's first paint (its 200 rows, also drawn by React with the app's style sheet),
// then from the app's process start to the start screen painted and to Today shown, the median
// of three launches with no tasks and with a heavy user's 20k tasks (lib/app.mjs startFigures);
// and the same starts seen from outside: the window's first frame, first content, blank repaints
// (lib/sessions.mjs visualRun).
import { RETAKES } from './lib/app.mjs';
import { runIfMain } from './lib/alone.mjs';
import { STARTS } from './lib/setup.mjs';
import { le, ms, ratio } from './lib/table.mjs';

export default {
  name: 'start',
  needs: () => ({ floor: true, empty: {}, heavy: {}, visualEmpty: {}, visualHeavy: {} }),
  rows({ floor, empty, heavy, visualEmpty, visualHeavy }, t) {
    const { floorPaint, reactFloorPaint } = floor;
    t.row(`floor's page drawn by React, the app's style sheet in force (median of ${STARTS})`, ms(reactFloorPaint), `floor first paint ${ms(floorPaint)}`, ratio(reactFloorPaint, floorPaint));
    for (const r of [empty, heavy]) {
      t.row(`${r.label}: start to start screen painted (median of ${r.starts})`, ms(r.startToStartScreen), `floor first paint ${ms(floorPaint)}`, ratio(r.startToStartScreen, floorPaint), '<= 1.3x', le(r.startToStartScreen, 1.3 * floorPaint));
      t.row(`${r.label}: start to Today painted (median of ${r.starts})`, ms(r.startToToday), `floor first paint ${ms(floorPaint)}`, ratio(r.startToToday, floorPaint), '<= 1.3x', le(r.startToToday, 1.3 * floorPaint));
      t.row(`${r.label}: start to Today painted, fastest to slowest`, `${ms(r.startToTodayRange[0])} to ${ms(r.startToTodayRange[1])}`, '', `${ratio(r.startToTodayRange[0], floorPaint)} to ${ratio(r.startToTodayRange[1], floorPaint)}`);
      t.row(`${r.label}: starts taken again, their first draw held by the driver's session`, String(r.startsRetaken ?? 0), `at most ${RETAKES}`);
    }
    for (const v of [visualEmpty, visualHeavy]) {
      t.row(`${v.label}: start to the window's first frame, seen from outside`, ms(v.firstFrame), v.held ? 'its first draw held by the driver' : '');
      t.row(`${v.label}: start to the window's first content (more than 16 colours), seen from outside`, ms(v.firstContent), `last change at ${ms(v.lastChange)}`);
      t.row(`${v.label}: blank repaints before the first content`, v.blankRepaints ?? '-', "the window's first frame not counted", '', '0', v.blankRepaints === null || v.blankRepaints === undefined ? null : v.blankRepaints === 0);
    }
  },
};

runIfMain(import.meta.url, 'start');
