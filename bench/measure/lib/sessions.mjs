// The launches the figures are taken in, always in this order: a warm-up, the floor alone, the
// app with no tasks, with a heavy user's 20k tasks and with 100k, then without the floor on the
// screen the launches seen from outside, the first clicks after start, typing and clicking, and
// the vault. A run does only the launches and the steps its figures need (`plan`, see run.mjs),
// each step where the whole run takes it, so a figure is taken the same way alone or with all.
import { setTimeout as sleep } from 'node:timers/promises';

import { graphFigures } from '../graph.mjs';
import { completeClicks, habitClicks, joltClicks } from '../clicks.mjs';
import { DELAYS, earlyVisits } from '../early.mjs';
import { idleAfterChange } from '../idle.mjs';
import { reorderFromPage, roundTrip } from '../rows.mjs';
import { scrollAndDrag } from '../scroll.mjs';
import { SEARCH_WORDS, medianCall } from '../search.mjs';
import { typeInDrawer, typeInEditor, typeInQuickAdd } from '../typing.mjs';
import { vaultRun } from '../vault.mjs';
import { visitAll } from '../visits.mjs';
import { visualRun } from '../visual.mjs';
import { dataset, freshFolders, launch, loadAllWindows, measuredLaunch, skipTutorials, startFigures, startScreenPainted } from './app.mjs';
import { reference, startFloor } from './floor.mjs';
import { screenOf, showScreen } from './page.mjs';
import { backendMb, privateMb, pssMb } from './proc.mjs';
import { SETTLE_MS, STARTS, noteErr, reactFloorDir } from './setup.mjs';
import { median } from './stats.mjs';

/** How long the app stays back on Today before its memory is read again. */
const RETURN_MS = 30000;

/** The data of each app launch: its folders' label, its tasks and notes, its starts. */
export const APP_RUNS = {
  empty: { label: 'empty', count: 0, starts: STARTS },
  heavy: { label: '20k', count: 20000, notes: 50000, starts: STARTS },
  huge: { label: '100k', count: 100000, notes: 50000, starts: 1 },
};
const heavyData = () => dataset(APP_RUNS.heavy.label, APP_RUNS.heavy.count, APP_RUNS.heavy.notes);

/** The shader cache warmed by the floor and the app, before anything is timed. */
async function warmUp() {
  console.error('measure: warming up...');
  await reference(3);
  freshFolders('warm-up');
  const app = await launch({ env: process.env });
  try {
    await startFigures(app, true);
  } finally {
    await app.close();
  }
}

/** The floor alone: its first paint (also of the rows drawn by React) and its PSS. */
async function floorFigures() {
  console.error('measure: the floor...');
  const refOne = [];
  for (let i = 0; i < STARTS; i++) refOne.push(await reference(1));
  const refThree = await reference(3);
  // The same rows drawn by React with the app's style sheet (scripts/measure builds the page).
  const refReact = [];
  for (let i = 0; i < STARTS; i++) refReact.push(await reference(1, reactFloorDir));
  return {
    floorPaint: median(refOne.map((x) => x.firstPaint)),
    reactFloorPaint: median(refReact.map((x) => x.firstPaint)),
    floorPssOne: median(refOne.map((x) => x.pss)),
    refThree,
  };
}

/**
 * The app on `label`'s data beside the floor's three views: `starts` launches for the start
 * figures, the last one kept for the rest; `visits` ('once' or 'twice'), `jank`, `graph`,
 * `search`, `reorder` and `back` (30 s back on Today) add their steps.
 */
async function appRun({ label, count, notes = null, starts, visits = false, jank = false, graph = false, search = false, reorder = false, back = false }) {
  const generated = dataset(label, count, notes);
  const allowEmpty = count === 0;
  const r = { label, count, bare: generated.bare, projectId: generated.projectId };
  // The floor's three views run beside the measured launch and are read at the same moments:
  // the share of the libraries both map, and what else the machine runs, is then the same.
  const floor = await startFloor(3);
  try {
    await appLaunches(r, generated, allowEmpty, floor, { starts, visits, jank, graph, search, reorder, back });
  } finally {
    await floor.stop();
  }
  return r;
}

async function appLaunches(r, generated, allowEmpty, floor, { starts, visits, jank, graph, search, reorder, back }) {
  const { label } = r;
  const startsSeen = [];
  const retakes = { count: 0 };
  for (let i = 1; i < starts; i++) {
    const { app, figures } = await measuredLaunch(allowEmpty, retakes);
    startsSeen.push(figures);
    await app.close();
  }
  const { app, figures: last } = await measuredLaunch(allowEmpty, retakes);
  try {
    const { session } = app;
    const pid = last.pid;
    startsSeen.push(last);
    r.startsRetaken = retakes.count;
    r.starts = startsSeen.length;
    const mid = [...startsSeen].sort((x, y) => x.startToToday - y.startToToday)[Math.floor(startsSeen.length / 2)];
    Object.assign(r, {
      startToStartScreen: mid.startToStartScreen,
      todayAfterNav: mid.todayAfterNav,
      startToToday: mid.startToToday,
      startToTodayRange: [Math.min(...startsSeen.map((x) => x.startToToday)), Math.max(...startsSeen.map((x) => x.startToToday))],
    });
    r.pages = await loadAllWindows(app);
    await sleep(SETTLE_MS);
    r.pssBefore = pssMb(pid);
    r.floorBefore = floor.pss();
    r.ownBefore = privateMb(pid);
    r.floorOwnBefore = floor.own();
    r.roundTrip = await roundTrip(session, 'search_tasks', { query: ' ' }, 500);
    // Two hundred calls: batches of twenty vary by half their mean from one to the next (the page's
    // collector and the machine), which a mean of twenty would report as a change.
    r.listToday = await roundTrip(session, 'list_tasks', { filter: { date: 'today' } }, 200);
    if (search) {
      console.error(`measure: ${label}: searches...`);
      r.searchTasks = await medianCall(session, 'search_tasks', SEARCH_WORDS);
      r.searchNotes = await medianCall(session, 'search_notes', SEARCH_WORDS);
    }
    if (reorder && generated.reorderId) r.reorder = await reorderFromPage(session, generated.reorderId, 21);
    if (visits) {
      console.error(`measure: ${label}: every screen, first visits...`);
      r.first = await visitAll(session, generated.projectId, allowEmpty, ['today']);
      await sleep(SETTLE_MS);
      r.pssFirstVisits = pssMb(pid);
      r.floorFirstVisits = floor.pss();
      if (visits === 'twice') {
        console.error(`measure: ${label}: every screen, later visits...`);
        r.later = await visitAll(session, generated.projectId, allowEmpty);
      }
    } else {
      r.first = { upcoming: await showScreen(session, screenOf('upcoming'), allowEmpty) };
    }
    if (jank) {
      console.error(`measure: ${label}: scrolling and dragging...`);
      r.jank = await scrollAndDrag(app, generated, allowEmpty);
    }
    if (graph && !allowEmpty) {
      console.error(`measure: ${label}: the notes graph...`);
      r.graph = await graphFigures(app).catch(noteErr('the notes graph'));
    }
    await sleep(SETTLE_MS);
    r.pssAfter = pssMb(pid);
    r.floorAfter = floor.pss();
    r.ownAfter = privateMb(pid);
    r.floorOwnAfter = floor.own();
    r.backendAfter = backendMb(pid);
    r.webAfter = r.pssAfter - r.backendAfter;
    if (back) {
      await showScreen(session, screenOf('today'), allowEmpty);
      await sleep(RETURN_MS);
      r.pssReturn = pssMb(pid);
      r.floorReturn = floor.pss();
      r.ownReturn = privateMb(pid);
      r.backendReturn = backendMb(pid);
    }
  } finally {
    await app.close();
  }
}

/** On the 20k folders: the typing, clicking and idle CPU steps asked for, in this order. */
async function interactionRun(parts) {
  heavyData();
  const r = {};
  const app = await launch({ env: process.env });
  const { session } = app;
  try {
    await session.setTimeouts({ script: 300000 });
    await startScreenPainted(session);
    await skipTutorials(session);
    if (parts.editor) r.editor = await typeInEditor(app);
    if (parts.quickAdd) r.quickAdd = await typeInQuickAdd(app);
    if (parts.drawer) r.drawer = await typeInDrawer(app);
    if (parts.complete) r.complete = await completeClicks(app);
    if (parts.idle) r.idleCpu = await idleAfterChange(app);
    if (parts.jolt) r.jolt = await joltClicks(app);
    if (parts.habit) r.habit = await habitClicks(app);
  } finally {
    await app.close();
  }
  return r;
}

/** Runs what `plan` asks for (see run.mjs) and answers the results each figure's rows read. */
export async function runSessions(plan, quick) {
  const res = { quick };
  await warmUp();
  if (plan.floor) res.floor = await floorFigures();
  for (const key of ['empty', 'heavy', 'huge']) res[key] = plan[key] ? await appRun({ ...APP_RUNS[key], ...plan[key] }) : { label: APP_RUNS[key].label, bare: {} };
  // Seen from outside, without the floor on the screen: the start, then every screen clicked.
  if (plan.visualEmpty) {
    console.error('measure: empty: seen from outside...');
    freshFolders('empty');
    res.visualEmpty = await visualRun('empty', plan.visualEmpty);
  }
  if (plan.visualHeavy) {
    console.error('measure: 20k: seen from outside...');
    heavyData();
    res.visualHeavy = await visualRun('20k', plan.visualHeavy);
  }
  // The first click after start, on the 20k folders: a launch per screen and moment.
  if (plan.early) {
    const { projectId } = heavyData();
    res.early = {};
    for (const delay of DELAYS) {
      console.error(`measure: 20k: first visits ${delay} ms after the start screen...`);
      res.early[delay] = await earlyVisits(delay, projectId, quick);
    }
  }
  if (plan.interaction) {
    console.error('measure: 20k: typing and clicking...');
    res.typed = await interactionRun(plan.interaction);
  }
  if (plan.vault) {
    console.error('measure: a vault of 1,000 entries...');
    res.vault = await vaultRun().catch((e) => {
      console.error(`measure: the vault not measured (${e.message})`);
      return {};
    });
  }
  return res;
}
