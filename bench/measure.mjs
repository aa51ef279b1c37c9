// The measurement run behind scripts/measure: the real binary (driven through WebKitWebDriver, as
// the journeys do) beside build/measure/reference, a minimal WebKitGTK program showing a 200-row
// page from a custom scheme. Every figure is printed with its ratio to the floor or to bare SQL,
// and with the limit it is held to. It reports; it never fails on a figure.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch, repoRoot } from '../e2e/lib/app.mjs';
import { ui } from '../e2e/lib/ui.mjs';

const tmp = process.env.QUILLO_MEASURE_TMP;
// Every run gets fresh folders, but the GPU driver's shader cache is shared by all of them (the
// floor too) and warmed first: a cold one stalls each new kind of drawing for up to a second,
// which a person's machine pays once, not on every start.
process.env.MESA_SHADER_CACHE_DIR = join(tmp, 'shader-cache');
mkdirSync(process.env.MESA_SHADER_CACHE_DIR, { recursive: true });
const referenceBin = join(repoRoot, 'build', 'measure', 'reference');
const benchBin = join(repoRoot, 'build', 'bench', 'quillo_bench');
const appBin = realpathSync(resolve(process.env.QUILLO_BIN ?? join(repoRoot, 'build', 'release', 'quillo')));
const SETTLE_MS = 2000;
const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const bootMs = Number(/btime (\d+)/.exec(readFileSync('/proc/stat', 'utf8'))[1]) * 1000;

// ------------------------------------------------------------------ processes

/** When a process started, in epoch milliseconds (to the kernel's tick). */
function startedMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return bootMs + (Number(fields[19]) / ticks) * 1000;
}

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1;
  }
}

function descendants(root) {
  const pids = readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number);
  const out = [];
  const walk = (pid) => {
    for (const p of pids) if (parentOf(p) === pid) {
      out.push(p);
      walk(p);
    }
  };
  walk(root);
  return out;
}

/** Proportional set size of a process and everything it started (the web processes), in MB. */
function pssMb(root) {
  let kb = 0;
  for (const pid of [root, ...descendants(root)]) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

function appPid(driverPid) {
  for (const pid of descendants(driverPid)) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === appBin) return pid;
    } catch {
      // not ours to read
    }
  }
  throw new Error('the app process was not found under the driver');
}

// ------------------------------------------------------------------ the floor

async function reference(views) {
  const child = spawn(referenceBin, [String(views)], { stdio: ['pipe', 'pipe', 'ignore'] });
  const painted = [];
  let buffer = '';
  const done = new Promise((resolveDone, reject) => {
    const timer = setTimeout(() => reject(new Error('the reference did not paint')), 60000);
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      for (let i; (i = buffer.indexOf('\n')) >= 0; ) {
        const line = buffer.slice(0, i);
        buffer = buffer.slice(i + 1);
        if (line.startsWith('painted ')) painted.push(Number(line.slice(8)));
        if (painted.length === views) {
          clearTimeout(timer);
          resolveDone();
        }
      }
    });
  });
  await done;
  const firstPaint = Math.min(...painted) - startedMs(child.pid);
  await sleep(SETTLE_MS);
  const pss = pssMb(child.pid);
  child.stdin.end();
  await new Promise((r) => child.on('exit', r));
  return { firstPaint, pss };
}

// ------------------------------------------------------------------ the app

const two = (n) => String(n).padStart(2, '0');
const localToday = () => {
  const d = new Date();
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
};

function freshFolders(label) {
  const base = join(tmp, label);
  for (const d of ['home', 'data', 'config', 'cache', 'runtime']) mkdirSync(join(base, d), { recursive: true, mode: 0o700 });
  Object.assign(process.env, {
    HOME: join(base, 'home'),
    XDG_DATA_HOME: join(base, 'data'),
    XDG_CONFIG_HOME: join(base, 'config'),
    XDG_CACHE_HOME: join(base, 'cache'),
    XDG_RUNTIME_DIR: join(base, 'runtime'),
  });
  return join(base, 'data', 'co.vem.corvel');
}

/** A generated database; answers the bare SQL figures and the id of a task of today's 200. */
function generate(dataDir, count) {
  const out = execFileSync(benchBin, ['--generate', dataDir, String(count), localToday()], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  const bare = {};
  let reorderId = null;
  for (const line of out.split('\n')) {
    const [a, b, c] = line.split(' ');
    if (a === 'bare') bare[b] = Number(c);
    if (a === 'reorder_id') reorderId = b;
  }
  return { bare, reorderId };
}

/** Epoch ms of the newest mark of that name after `after` (epoch ms), waiting for it. */
async function markAfter(session, name, after, timeoutMs = 120000) {
  return session.executeAsync(
    `const [name, after, timeoutMs, done] = arguments;
     const end = performance.now() + timeoutMs;
     const look = () => {
       const marks = performance.getEntriesByName(name).map((m) => performance.timeOrigin + m.startTime).filter((t) => t > after);
       if (marks.length > 0) return done(Math.max(...marks));
       if (performance.now() > end) return done(null);
       setTimeout(look, 5);
     };
     look();`,
    name,
    after,
    timeoutMs,
  );
}

const nowInPage = (session) => session.execute('return performance.timeOrigin + performance.now();');

async function showScreen(session, path) {
  const t0 = await nowInPage(session);
  await session.execute(`window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path: arguments[0] } }));`, path);
  const painted = await markAfter(session, `quillo:painted:${path}`, t0);
  const arrived = await markAfter(session, 'quillo:list-arrived', t0, 10);
  return { navToPainted: painted - t0, dataToPainted: arrived ? painted - arrived : null };
}

/** The longest gap between frames while an area (the page's by default) scrolls to its end and back. */
async function scrollJank(session, area = 'main', step = 900, maxFrames = 240) {
  return session.executeAsync(
    `const [selector, by, maxFrames, done] = arguments;
     const area = document.querySelector(selector);
     let last = performance.now(), worst = 0, frames = 0, down = true;
     const step = () => {
       const now = performance.now();
       worst = Math.max(worst, now - last);
       last = now;
       area.scrollTop += down ? by : -by;
       if (down && area.scrollTop + area.clientHeight >= area.scrollHeight - 2) down = false;
       if (++frames < maxFrames && !(!down && area.scrollTop === 0)) requestAnimationFrame(step);
       else done(worst);
     };
     requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(step); });`,
    area,
    step,
    maxFrames,
  );
}

/** Starts watching the gaps between frames; `stopFrameGaps` answers the longest. */
function startFrameGaps(session, extra = '') {
  return session.execute(
    `window.__gaps = { worst: 0, run: true };
     let last = performance.now();
     const tick = () => { const now = performance.now(); window.__gaps.worst = Math.max(window.__gaps.worst, now - last); last = now;
       if (window.__gaps.run) requestAnimationFrame(tick); };
     requestAnimationFrame(tick);
     ${extra}`,
  );
}

const stopFrameGaps = (session) => session.execute('window.__gaps.run = false; return window.__gaps.worst;');

/** The longest gap between frames while a row is dragged down the list by pointer. */
async function dragJank(app) {
  const { session } = app;
  // Only a list long enough to drag across (the empty database has none).
  const rows = await session.execute("return document.querySelectorAll('[data-testid=task-list] > [data-index]').length;");
  if (rows < 7) return null;
  await startFrameGaps(session, `document.querySelector('main').scrollTop = 0;`);
  // Row 1 dragged down onto row 6 (still on screen): dnd-kit moves every row in between on each frame.
  const u = ui(app);
  await u.hover('[data-testid=task-list] > [data-index="1"]');
  await u.drag('[data-testid=task-list] > [data-index="1"] [data-testid=drag-handle]', '[data-testid=task-list] > [data-index="6"]', { dy: 10 });
  await sleep(500);
  return stopFrameGaps(session);
}

// The page's clock counts whole milliseconds: a single call is timed as 0 or 1 ms, so the
// figures below are the time of all calls divided by their number.

/** Round trips from the page: the mean of `runs` sequential calls, in ms. */
async function roundTrip(session, cmd, args, runs) {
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
async function reorderFromPage(session, id, runs) {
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

/** Opens the hidden windows' pages (where the driver reaches them) and waits for them. */
async function loadAllWindows(app) {
  let pages = 0;
  const current = await app.session.cmd('GET', '/window');
  for (const handle of await app.session.windowHandles()) {
    await app.session.cmd('POST', '/window', { handle });
    try {
      await app.session.waitForElement('[data-testid=app-root]');
      pages += 1;
    } catch {
      // a window without a page yet
    }
  }
  await app.session.cmd('POST', '/window', { handle: current });
  return pages;
}

/** Launches on the current folders: start to the start screen painted, then Today shown. */
async function startFigures(app) {
  const { session } = app;
  await session.setTimeouts({ script: 300000 });
  const pid = appPid(app.driver.proc.pid);
  const startToStartScreen = (await markAfter(session, 'quillo:painted:dashboard', 0)) - startedMs(pid);
  const todayAfterNav = (await showScreen(session, 'today')).navToPainted;
  return { pid, startToStartScreen, todayAfterNav, startToToday: startToStartScreen + todayAfterNav };
}

/** Launches measured for the start figures; the median is reported, as the floor's is. */
const STARTS = 3;

async function appRun(label, count, { lists = true, reorder = false } = {}) {
  const dataDir = freshFolders(label);
  const generated = count > 0 ? generate(dataDir, count) : { bare: {}, reorderId: null };
  const r = { label, count, bare: generated.bare };
  const starts = [];
  for (let i = 1; i < STARTS; i++) {
    const app = await launch({ env: process.env });
    try {
      starts.push(await startFigures(app));
    } finally {
      await app.close();
    }
  }
  const app = await launch({ env: process.env });
  try {
    const { session } = app;
    const last = await startFigures(app);
    const pid = last.pid;
    starts.push(last);
    const mid = [...starts].sort((x, y) => x.startToToday - y.startToToday)[Math.floor(starts.length / 2)];
    Object.assign(r, {
      startToStartScreen: mid.startToStartScreen,
      todayAfterNav: mid.todayAfterNav,
      startToToday: mid.startToToday,
      startToTodayRange: [Math.min(...starts.map((x) => x.startToToday)), Math.max(...starts.map((x) => x.startToToday))],
    });
    await sleep(SETTLE_MS);
    r.pssOne = pssMb(pid);
    r.roundTrip = await roundTrip(session, 'search_tasks', { query: ' ' }, 500);
    r.listToday = await roundTrip(session, 'list_tasks', { filter: { date: 'today' } }, 20);
    if (lists) {
      const upcoming = await showScreen(session, 'upcoming');
      r.upcomingAfterNav = upcoming.navToPainted;
      r.upcomingAfterData = upcoming.dataToPainted;
      r.scrollJank = await scrollJank(session);
      try {
        r.dragJank = await dragJank(app);
      } catch (e) {
        console.error(`measure: drag not measured (${e.message})`);
      }
    }
    if (reorder && generated.reorderId) r.reorder = await reorderFromPage(session, generated.reorderId, 21);
    r.pages = await loadAllWindows(app);
    await sleep(SETTLE_MS);
    r.pssAll = pssMb(pid);
  } finally {
    await app.close();
  }
  return r;
}

// ------------------------------------------------------------------ a project board of 1,000 tasks

/** The longest gap between frames while a Backlog card is dragged onto the Today column. */
async function boardDragJank(app) {
  const { session } = app;
  await startFrameGaps(
    session,
    `const board = document.querySelector('[data-testid=project-board]');
     window.__pending = { on: null, off: null };
     new MutationObserver(() => {
       const p = window.__pending;
       if (board.dataset.pending === 'true' && p.on === null) p.on = performance.now();
       else if (board.dataset.pending !== 'true' && p.on !== null && p.off === null) p.off = performance.now();
     }).observe(board, { attributes: true, attributeFilter: ['data-pending'] });`,
  );
  const u = ui(app);
  await u.drag('[data-column=backlog] [data-testid=board-card][data-index="2"]', '[data-column=today] [data-testid=board-card][data-index="3"]', { steps: 24 });
  // The drop shows at once; the board is marked pending from the drop until the back end has
  // placed the card and the store has read the list again.
  const settled = await session.executeAsync(
    `const done = arguments[0];
     const end = performance.now() + 30000;
     const look = () => {
       const p = window.__pending;
       if (p.off !== null) return done(p.off - p.on);
       if (performance.now() > end) return done(null);
       setTimeout(look, 5);
     };
     look();`,
  );
  await sleep(500);
  return { worst: await stopFrameGaps(session), settled };
}

async function boardRun() {
  freshFolders('board');
  const app = await launch();
  const r = {};
  try {
    const { session } = app;
    await session.setTimeouts({ script: 600000 });
    const pid = appPid(app.driver.proc.pid);
    await markAfter(session, 'quillo:painted:dashboard', 0);
    // 400 in Backlog, 200 this week (on Monday, today's column when today is Monday), 200 today, 200 done.
    const projectId = await session.executeAsync(
      `const [today, done] = arguments;
       const ipc = window.__QUILLO_IPC__;
       (async () => {
         const p = await ipc.invoke('create_project', { input: { name: 'Thousand cards' } });
         const monday = new Date(); monday.setDate(monday.getDate() - ((monday.getDay() + 6) % 7));
         const two = (n) => String(n).padStart(2, '0');
         const mondayText = monday.getFullYear() + '-' + two(monday.getMonth() + 1) + '-' + two(monday.getDate());
         for (let i = 0; i < 1000; i++) {
           const day = i < 400 ? null : i < 600 ? mondayText : today;
           const t = await ipc.invoke('create_task', { input: { project_id: p.id, title: 'Card ' + i, estimated_minutes: 15 + (i % 4) * 15, scheduled_for_date: day } });
           if (i >= 800) await ipc.invoke('complete_task', { id: t.id });
         }
         done(p.id);
       })().catch((e) => done(String(e && e.message || e)));`,
      localToday(),
    );
    const t0 = await nowInPage(session);
    await session.execute(`window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path: arguments[0] } }));`, `project/${projectId}`);
    const painted = await markAfter(session, 'quillo:painted:project', t0);
    const arrived = await markAfter(session, 'quillo:list-arrived', t0, 10);
    r.afterNav = painted - t0;
    r.afterData = arrived ? painted - arrived : null;
    await sleep(SETTLE_MS);
    r.mounted = await session.execute(`return document.querySelectorAll('[data-testid=board-card]').length;`);
    r.scrollJank = await scrollJank(session, '[data-column=backlog] [data-testid=column-cards]', 600, 400);
    const drag = await boardDragJank(app);
    r.dragJank = drag.worst;
    r.dropSettled = drag.settled;
    r.listProject = await roundTrip(session, 'list_tasks', { filter: { project_id: projectId, include_archived: false } }, 20);
    r.pss = pssMb(pid);
    // The same tasks in the Upcoming list, for comparison on the same machine at the same time.
    const upcoming = await showScreen(session, 'upcoming');
    r.upcomingAfterData = upcoming.dataToPainted;
    r.upcomingScrollJank = await scrollJank(session);
  } finally {
    await app.close();
  }
  return r;
}

// ------------------------------------------------------------------ the run

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => (x === null || x === undefined || typeof x !== 'number' ? '-' : `${x.toFixed(x < 10 ? 2 : 1)} ms`);
const ratio = (a, b) => (typeof a === 'number' && typeof b === 'number' && b > 0 ? `${(a / b).toFixed(2)}x` : '-');
const verdict = (ok) => (ok === null ? '' : ok ? 'met' : 'MISSED');
const rows = [];
const row = (what, value, against, r, limit, ok) => rows.push([what, value, against, r, limit, verdict(ok)]);

const onlyBoard = process.argv.includes('board');
if (onlyBoard) {
  console.error('measure: a project board of 1,000 tasks...');
  const b = await boardRun();
  const lines = [
    ['board: painted after navigation', ms(b.afterNav)],
    ['board: painted after its data arrived', ms(b.afterData)],
    ['board: cards mounted of 1,000', String(b.mounted)],
    ['board: longest frame gap scrolling Backlog (400 cards)', ms(b.scrollJank)],
    ['board: longest frame gap dragging a card to Today', ms(b.dragJank)],
    ['board: drop to card placed by the back end and the list read again', ms(b.dropSettled)],
    ['board: the project\'s 1,000 tasks listed from the page, mean', ms(b.listProject)],
    ['board: PSS with the board shown', `${b.pss.toFixed(0)} MB`],
    ['same tasks in Upcoming: painted after its data arrived', ms(b.upcomingAfterData)],
    ['same tasks in Upcoming: longest frame gap scrolling', ms(b.upcomingScrollJank)],
  ];
  const w = Math.max(...lines.map((l) => l[0].length));
  console.log('\nquillo: a project board of 1,000 tasks');
  for (const [what, value] of lines) console.log(`${what.padEnd(w)}  ${value}`);
  process.exit(0);
}

console.error('measure: warming the shader cache...');
await reference(3);
await appRun('warm-up', 2000);

const refOne = [];
for (let i = 0; i < 3; i++) refOne.push(await reference(1));
const refThree = await reference(3);
const floorPaint = median(refOne.map((x) => x.firstPaint));
const floorPssOne = median(refOne.map((x) => x.pss));

const runs = [];
for (const [label, count, opts] of [
  ['empty', 0, {}],
  ['2k', 2000, {}],
  ['20k', 20000, {}],
  ['100k', 100000, { lists: false, reorder: true }],
]) {
  console.error(`measure: ${label}...`);
  runs.push(await appRun(label, count, opts));
}

for (const r of runs) {
  const startOk = r.label === 'empty' || r.label === '20k' ? r.startToToday <= 1.5 * floorPaint : null;
  row(`${r.label}: start to start screen painted`, ms(r.startToStartScreen), `floor first paint ${ms(floorPaint)}`, ratio(r.startToStartScreen, floorPaint), '', null);
  row(`${r.label}: start to Today painted (median of ${STARTS})`, ms(r.startToToday), `floor first paint ${ms(floorPaint)}`, ratio(r.startToToday, floorPaint), startOk === null ? '' : '<= 1.5x', startOk);
  row(`${r.label}: start to Today painted, fastest to slowest`, `${ms(r.startToTodayRange[0])} to ${ms(r.startToTodayRange[1])}`, '', `${ratio(r.startToTodayRange[0], floorPaint)} to ${ratio(r.startToTodayRange[1], floorPaint)}`, '', null);
  row(`${r.label}: Today painted after navigation`, ms(r.todayAfterNav), '', '', '', null);
  if (r.upcomingAfterNav !== undefined) {
    const ok = r.label === '20k' ? r.upcomingAfterData <= 150 : null;
    row(`${r.label}: Upcoming painted after navigation`, ms(r.upcomingAfterNav), '', '', '', null);
    row(`${r.label}: Upcoming painted after its data arrived`, ms(r.upcomingAfterData), '', '', ok === null ? '' : '<= 150 ms', ok);
    const scrollOk = r.label === '20k' ? r.scrollJank <= 50 : null;
    const dragOk = r.label === '20k' ? r.dragJank <= 50 : null;
    row(`${r.label}: longest frame gap scrolling Upcoming`, ms(r.scrollJank), '', '', scrollOk === null ? '' : '<= 50 ms', scrollOk);
    row(`${r.label}: longest frame gap dragging in Upcoming`, ms(r.dragJank), '', '', dragOk === null ? '' : '<= 50 ms', dragOk);
  }
  row(`${r.label}: IPC round trip from the page (no table), mean`, ms(r.roundTrip), '', '', '', null);
  if (r.bare.list_day !== undefined)
    row(`${r.label}: Today's list from the page, mean`, ms(r.listToday), `bare SQL ${ms(r.bare.list_day)}`, ratio(r.listToday, r.bare.list_day), '', null);
  if (r.reorder !== undefined) {
    row(`${r.label}: 200-task reorder from the page, median`, ms(r.reorder.median), `bare SQL ${ms(r.bare.reorder_200)}`, ratio(r.reorder.median, r.bare.reorder_200), '<= 20 ms', r.reorder.median <= 20);
    row(`${r.label}: 200-task reorder from the page, slowest of 21`, ms(r.reorder.slowest), '', '', '', null);
  }
  row(`${r.label}: PSS, main window painted`, `${r.pssOne.toFixed(0)} MB`, `floor, one view ${floorPssOne.toFixed(0)} MB`, ratio(r.pssOne, floorPssOne), '', null);
  row(`${r.label}: PSS, all windows (${r.pages} pages)`, `${r.pssAll.toFixed(0)} MB`, `floor, three views ${refThree.pss.toFixed(0)} MB`, ratio(r.pssAll, refThree.pss), '<= 1.2x', r.pssAll <= 1.2 * refThree.pss);
}

const widths = [0, 1, 2, 3, 4, 5].map((i) => Math.max(...rows.map((r) => String(r[i]).length)));
console.log('\nquillo beside the floor (a minimal WebKitGTK program showing 200 rows)');
for (const r of rows) console.log(r.map((c, i) => String(c).padEnd(widths[i])).join('  ').trimEnd());
