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

/** The longest gap between frames while the list scrolls to its end and back. */
async function scrollJank(session) {
  return session.executeAsync(
    `const done = arguments[0];
     const main = document.querySelector('main');
     let last = performance.now(), worst = 0, frames = 0, down = true;
     const step = () => {
       const now = performance.now();
       worst = Math.max(worst, now - last);
       last = now;
       main.scrollTop += down ? 900 : -900;
       if (down && main.scrollTop + main.clientHeight >= main.scrollHeight - 2) down = false;
       if (++frames < 240 && !(!down && main.scrollTop === 0)) requestAnimationFrame(step);
       else done(worst);
     };
     requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(step); });`,
  );
}

/** The longest gap between frames while a row is dragged down the list by pointer. */
async function dragJank(app) {
  const { session } = app;
  await session.execute(
    `window.__gaps = { worst: 0, run: true };
     let last = performance.now();
     const tick = () => { const now = performance.now(); window.__gaps.worst = Math.max(window.__gaps.worst, now - last); last = now;
       if (window.__gaps.run) requestAnimationFrame(tick); };
     requestAnimationFrame(tick);
     document.querySelector('main').scrollTop = 0;`,
  );
  // Row 1 dragged down onto row 12: dnd-kit moves every row in between on each frame.
  const u = ui(app);
  await u.hover('[data-testid=task-list] > [data-index="1"]');
  await u.drag('[data-testid=task-list] > [data-index="1"] [data-testid=drag-handle]', '[data-testid=task-list] > [data-index="12"]', { dy: 10 });
  await sleep(500);
  return session.execute('window.__gaps.run = false; return window.__gaps.worst;');
}

/** Round trips from the page: the fastest of `runs` sequential calls, in ms. */
async function roundTrip(session, cmd, args, runs) {
  return session.executeAsync(
    `const [cmd, args, runs, done] = arguments;
     (async () => {
       let best = Infinity;
       for (let i = 0; i < runs; i++) {
         const t0 = performance.now();
         await window.__QUILLO_IPC__.invoke(cmd, args);
         best = Math.min(best, performance.now() - t0);
       }
       done(best);
     })().catch((e) => done(String(e && e.message || e)));`,
    cmd,
    args,
    runs,
  );
}

async function reorderFromPage(session, id, runs) {
  return session.executeAsync(
    `const [id, runs, done] = arguments;
     (async () => {
       let best = Infinity;
       for (let i = 0; i < runs; i++) {
         const t0 = performance.now();
         await window.__QUILLO_IPC__.invoke('reorder_task', { id, newPosition: (i * 97) % 200, scheduledForDate: 'today' });
         best = Math.min(best, performance.now() - t0);
       }
       done(best);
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

async function appRun(label, count, { lists = true, reorder = false } = {}) {
  const dataDir = freshFolders(label);
  const generated = count > 0 ? generate(dataDir, count) : { bare: {}, reorderId: null };
  const app = await launch({ env: process.env });
  const r = { label, count, bare: generated.bare };
  try {
    const { session } = app;
    await session.setTimeouts({ script: 300000 });
    const pid = appPid(app.driver.proc.pid);
    const started = startedMs(pid);
    const startScreen = await markAfter(session, 'quillo:painted:dashboard', 0);
    r.startToStartScreen = startScreen - started;
    const today = await showScreen(session, 'today');
    r.todayAfterNav = today.navToPainted;
    r.startToToday = r.startToStartScreen + today.navToPainted;
    await sleep(SETTLE_MS);
    r.pssOne = pssMb(pid);
    r.roundTrip = await roundTrip(session, 'search_tasks', { query: ' ' }, 200);
    r.listToday = await roundTrip(session, 'list_tasks', { filter: { date: 'today' } }, 20);
    if (lists) {
      const upcoming = await showScreen(session, 'upcoming');
      r.upcomingAfterNav = upcoming.navToPainted;
      r.upcomingAfterData = upcoming.dataToPainted;
      r.scrollJank = await scrollJank(session);
      r.dragJank = await dragJank(app);
    }
    if (reorder && generated.reorderId) r.reorder = await reorderFromPage(session, generated.reorderId, 10);
    r.pages = await loadAllWindows(app);
    await sleep(SETTLE_MS);
    r.pssAll = pssMb(pid);
  } finally {
    await app.close();
  }
  return r;
}

// ------------------------------------------------------------------ the run

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => (x === null || x === undefined || typeof x !== 'number' ? '-' : `${x.toFixed(1)} ms`);
const ratio = (a, b) => (typeof a === 'number' && typeof b === 'number' && b > 0 ? `${(a / b).toFixed(2)}x` : '-');
const verdict = (ok) => (ok === null ? '' : ok ? 'met' : 'MISSED');
const rows = [];
const row = (what, value, against, r, limit, ok) => rows.push([what, value, against, r, limit, verdict(ok)]);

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
  row(`${r.label}: start to Today painted`, ms(r.startToToday), `floor first paint ${ms(floorPaint)}`, ratio(r.startToToday, floorPaint), startOk === null ? '' : '<= 1.5x', startOk);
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
  row(`${r.label}: IPC round trip from the page (no table)`, ms(r.roundTrip), '', '', '', null);
  if (r.bare.list_day !== undefined)
    row(`${r.label}: Today's list from the page`, ms(r.listToday), `bare SQL ${ms(r.bare.list_day)}`, ratio(r.listToday, r.bare.list_day), '', null);
  if (r.reorder !== undefined)
    row(`${r.label}: 200-task reorder from the page`, ms(r.reorder), `bare SQL ${ms(r.bare.reorder_200)}`, ratio(r.reorder, r.bare.reorder_200), '<= 20 ms', r.reorder <= 20);
  row(`${r.label}: PSS, main window painted`, `${r.pssOne.toFixed(0)} MB`, `floor, one view ${floorPssOne.toFixed(0)} MB`, ratio(r.pssOne, floorPssOne), '', null);
  row(`${r.label}: PSS, all windows (${r.pages} pages)`, `${r.pssAll.toFixed(0)} MB`, `floor, three views ${refThree.pss.toFixed(0)} MB`, ratio(r.pssAll, refThree.pss), '<= 1.2x', r.pssAll <= 1.2 * refThree.pss);
}

const widths = [0, 1, 2, 3, 4, 5].map((i) => Math.max(...rows.map((r) => String(r[i]).length)));
console.log('\nquillo beside the floor (a minimal WebKitGTK program showing 200 rows)');
for (const r of rows) console.log(r.map((c, i) => String(c).padEnd(widths[i])).join('  ').trimEnd());
