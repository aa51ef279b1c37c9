// The measurement run behind scripts/measure: the real binary (driven through WebKitWebDriver, as
// the journeys do) beside build/measure/reference, a minimal WebKitGTK program showing a 200-row
// page from a custom scheme with the app's drawing policy and two more views kept hidden, as the
// app's are. Start-up at no tasks; then a heavy user's data (20k tasks, 50k notes, three years of
// sessions, habits, rules): every screen and project tab, first and later visits, frame gaps in
// the long lists and boards, the notes graph, memory before, after and 30 s after the visits;
// then 100k tasks with 50k notes for the searches and the back end's memory. Then, without the
// floor on the screen, the start and every screen seen from outside (build/measure/pixels: XTEST
// clicks and the screen's pixels); first visits 0.5 s and 1 s after the start screen; key and
// click to paint; the CPU of an idle screen; a vault of 1,000 entries. Every figure is printed
// beside its target. It reports; it never fails on a figure.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch, repoRoot } from '../e2e/lib/app.mjs';
import { startKeyring } from '../e2e/lib/keyring.mjs';

const tmp = process.env.QUILLO_MEASURE_TMP;
// Every run gets fresh folders, but the GPU driver's shader cache is shared by all of them (the
// floor too) and warmed first: a cold one stalls each new kind of drawing for up to a second,
// which a person's machine pays once, not on every start.
process.env.MESA_SHADER_CACHE_DIR = join(tmp, 'shader-cache');
mkdirSync(process.env.MESA_SHADER_CACHE_DIR, { recursive: true });
const referenceBin = join(repoRoot, 'build', 'measure', 'reference');
const reactFloorDir = join(repoRoot, 'build', 'measure', 'react');
const benchBin = join(repoRoot, 'build', 'bench', 'quillo_bench');
const SETTLE_MS = 2000;
// How long the app stays back on Today before its memory is read again.
const RETURN_MS = 30000;
const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
// The boot's wall-clock time to the uptime's hundredth of a second. The kernel's "btime" is cut to
// the whole second, which made every start figure up to a second too long (the same for the app
// and the floor, so their ratio too small).
const bootMs = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;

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

/**
 * Proportional set size of a process and everything it started (the web processes), in MiB; or
 * another field of smaps_rollup.
 */
function pssMb(root, field = 'Pss') {
  let kb = 0;
  const re = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm');
  for (const pid of [root, ...descendants(root)]) {
    try {
      const m = re.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

// PSS splits each shared page among the processes mapping it, so it moves with whatever else the
// machine runs (the floor beside the app included). The sum of the private pages does not.
const privateMb = (root) => pssMb(root, 'Private_Clean') + pssMb(root, 'Private_Dirty');

// ------------------------------------------------------------------ the floor

/**
 * Starts the floor with `views` views and waits until its first view has painted and every page
 * has loaded. Answers its first paint (from its start) and a reader of its PSS.
 */
async function startFloor(views, folder = null) {
  const child = spawn(referenceBin, folder ? [String(views), folder] : [String(views)], { stdio: ['pipe', 'pipe', 'ignore'] });
  let painted = null;
  const loaded = new Set();
  let buffer = '';
  await new Promise((resolveDone, reject) => {
    const timer = setTimeout(() => reject(new Error('the reference did not paint')), 60000);
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      for (let i; (i = buffer.indexOf('\n')) >= 0; ) {
        const line = buffer.slice(0, i);
        buffer = buffer.slice(i + 1);
        if (line.startsWith('painted ')) painted = Number(line.slice(8));
        if (line.startsWith('loaded ')) loaded.add(line.slice(7));
        if (painted !== null && loaded.size === views) {
          clearTimeout(timer);
          resolveDone();
        }
      }
    });
  });
  return {
    firstPaint: painted - startedMs(child.pid),
    pss: () => pssMb(child.pid),
    own: () => privateMb(child.pid),
    async stop() {
      child.stdin.end();
      await new Promise((r) => child.on('exit', r));
    },
  };
}

/** The floor on its own (or the page of `folder` in it): its first paint, and its PSS once settled. */
async function reference(views, folder = null) {
  const floor = await startFloor(views, folder);
  await sleep(SETTLE_MS);
  const pss = floor.pss();
  await floor.stop();
  return { firstPaint: floor.firstPaint, pss };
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

/**
 * A generated database: `notes` (when given) makes it a heavy user's (see bench/user_life.hpp).
 * Answers the bare SQL figures, the id of a task of today's 200 and the project the tabs are read in.
 */
function generate(dataDir, count, notes = null) {
  const args = ['--generate', dataDir, String(count), localToday()];
  if (notes !== null) args.push(String(notes));
  const out = execFileSync(benchBin, args, { stdio: ['ignore', 'pipe', 'inherit'], maxBuffer: 1 << 24 }).toString();
  const bare = {};
  let reorderId = null;
  let projectId = null;
  for (const line of out.split('\n')) {
    const [a, b, c] = line.split(' ');
    if (a === 'bare') bare[b] = Number(c);
    if (a === 'reorder_id') reorderId = b;
    if (a === 'project_id') projectId = b;
  }
  return { bare, reorderId, projectId };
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

// ------------------------------------------------------------------ what each screen shows

// A screen counts as painted on the first frame after its main content is in the page: rows
// where it has a list (whether all of them or a window of them are mounted), its empty state
// where the data has none, else any text in the screen other than "Loading…". Only the new
// screen may be in the page. Empty states count only where the data is empty (`allowEmpty`).
const generic = { generic: true };
const SCREENS = [
  { kind: 'dashboard', rows: '[data-testid=project-grid] > *' },
  { kind: 'today', rows: '[data-testid=task-list] [data-index]', empty: '[data-testid=today-empty]' },
  { kind: 'upcoming', rows: '[data-testid=task-list] [data-index]', empty: '[data-testid=today-empty]' },
  { kind: 'inbox', ...generic },
  { kind: 'board', rows: '[data-testid=board-card]', empty: '[data-testid=project-column]' },
  { kind: 'planner', rows: '[data-testid=planner-chip]', empty: '[data-testid=planner-slot]' },
  { kind: 'notes', rows: '[data-testid=notes-tree-scroll] [data-index]', empty: '[data-testid=notes-none]' },
  { kind: 'habits', rows: '[data-testid=habit-row]', empty: '[data-testid=habits-empty]' },
  { kind: 'recurring', rows: '[data-testid=rule-row]', empty: '[data-testid=rules-empty]' },
  { kind: 'reports', ...generic },
  { kind: 'archived', ...generic },
  { kind: 'skills', rows: '[data-testid=skill-row]' },
  { kind: 'copilot', ...generic },
  { kind: 'coffee', ...generic },
  { kind: 'system', ...generic },
  { kind: 'keychain', ...generic },
  { kind: 'settings', ...generic },
];
const TABS = [
  { tab: 'board', label: 'Board', rows: '[data-testid=board-card]' },
  { tab: 'list', label: 'List', rows: '[data-testid=task-list] [data-index]' },
  { tab: 'gantt', label: 'Gantt', rows: '[data-testid=gantt-bar], [data-testid=gantt-label]' },
  { tab: 'calendar', label: 'Calendar', rows: '[data-testid=calendar-cell]' },
  { tab: 'notes', label: 'Notes', rows: '[data-testid=notes-tree-scroll] [data-index]' },
  { tab: 'metrics', label: 'Metrics', rows: '[data-testid=project-metrics] *' },
];

/**
 * Does `action` in the page ({ nav: path } or { tab: label }) and answers the time from it to the
 * frame after the one that first holds the content `marker` names ({ root, rows, empty, generic,
 * only }), and to the content in the page; null when it never came. The action waits for the page
 * to be quiet (six frames in a row on time, or two seconds at most), as a person's next click comes
 * after the screen before has settled: a screen's own last steps are not counted to the next one.
 */
async function paintAfter(session, marker, action, timeoutMs = 60000, calmFirst = true) {
  return session.executeAsync(
    `const [marker, action, timeoutMs, calmFirst, done] = arguments;
     const holds = () => {
       if (marker.only && document.querySelectorAll('[data-screen]').length !== 1) return null;
       const root = document.querySelector(marker.root);
       if (!root) return null;
       if (marker.rows && root.querySelector(marker.rows)) return 'rows';
       if (marker.empty && root.querySelector(marker.empty)) return 'empty';
       if (marker.generic && root.childElementCount > 0) {
         const text = root.innerText.trim();
         if (text !== '' && !/^Loading/.test(text)) return 'content';
       }
       return null;
     };
     let seen = null;
     let over = false;
     let t0 = 0;
     const observer = new MutationObserver(() => look());
     const look = () => {
       if (seen !== null || over) return;
       const via = holds();
       if (!via) return;
       seen = performance.now();
       observer.disconnect();
       requestAnimationFrame(() => requestAnimationFrame(() => {
         over = true;
         done({ ms: performance.now() - t0, dom: seen - t0, via });
       }));
     };
     const frame = () => {
       if (seen !== null || over) return;
       look();
       if (seen !== null) return;
       if (performance.now() - t0 > timeoutMs) {
         over = true;
         observer.disconnect();
         return done(null);
       }
       requestAnimationFrame(frame);
     };
     const act = () => {
       t0 = performance.now();
       observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ['data-screen', 'data-tab'] });
       if (action.nav) {
         window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path: action.nav } }));
       } else {
         const tab = [...document.querySelectorAll('[data-screen=project] [role=tab]')].find((b) => b.textContent.trim() === action.tab);
         if (!tab) { observer.disconnect(); return done(null); }
         tab.click();
       }
       look();
       requestAnimationFrame(frame);
     };
     const calmFrom = performance.now();
     let last = calmFrom;
     let onTime = 0;
     const calm = () => {
       const now = performance.now();
       onTime = now - last < 24 ? onTime + 1 : 0;
       last = now;
       if (onTime >= 6 || now - calmFrom > 2000) act();
       else requestAnimationFrame(calm);
     };
     if (calmFirst) requestAnimationFrame(calm);
     else act();`,
    marker,
    action,
    timeoutMs,
    calmFirst,
  );
}

function screenMarker(screen, allowEmpty) {
  return { root: `[data-screen=${screen.kind}]`, rows: screen.rows, empty: allowEmpty ? screen.empty : undefined, generic: !!screen.generic, only: true };
}

const showScreen = (session, screen, allowEmpty) => paintAfter(session, screenMarker(screen, allowEmpty), { nav: screen.kind });
/** The screen opened at once, busy page or not: a person's click does not wait for it to settle. */
const visitNow = (session, screen, allowEmpty) => paintAfter(session, screenMarker(screen, allowEmpty), { nav: screen.kind }, 60000, false);
const screenOf = (kind) => SCREENS.find((s) => s.kind === kind);

function showProject(session, projectId) {
  return paintAfter(
    session,
    { root: `[data-screen=project][data-project-id="${projectId}"] [data-tab=board]`, rows: '[data-testid=board-card]', only: true },
    { nav: `project/${projectId}` },
  );
}

const showTab = (session, t) => paintAfter(session, { root: `[data-screen=project] [data-tab=${t.tab}]`, rows: t.rows, only: true }, { tab: t.label });

// ------------------------------------------------------------------ frame gaps

/** The element that scrolls the content `selector` names: the tallest scrolling box holding it. */
const SCROLLER_JS = `
  const scrollerOf = (selector) => {
    let best = null;
    for (const e of document.querySelectorAll(selector)) {
      for (let x = e; x; x = x.parentElement) {
        const style = getComputedStyle(x);
        if (x.scrollHeight > x.clientHeight + 20 && /(auto|scroll)/.test(style.overflowY)) {
          if (!best || x.scrollHeight > best.scrollHeight) best = x;
          break;
        }
      }
    }
    return best;
  };`;

/** The longest gap between frames while the list scrolls towards its end and back. */
async function scrollJank(session, selector, step = 900, maxFrames = 240) {
  return session.executeAsync(
    `const [selector, by, maxFrames, done] = arguments;
     ${SCROLLER_JS}
     const area = scrollerOf(selector);
     if (!area) return done(null);
     let last = performance.now(), worst = 0, frames = 0, down = true;
     const step = () => {
       const now = performance.now();
       worst = Math.max(worst, now - last);
       last = now;
       area.scrollTop += down ? by : -by;
       if (down && (area.scrollTop + area.clientHeight >= area.scrollHeight - 2 || frames >= maxFrames / 2)) down = false;
       if (++frames < maxFrames && !(!down && area.scrollTop === 0)) requestAnimationFrame(step);
       else { area.scrollTop = 0; done(worst); }
     };
     area.scrollTop = 0;
     requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(step); });`,
    selector,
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

/** The centre of the first element `css` names, in the viewport, or null. */
const centreOf = (session, css) =>
  session.execute(
    `const e = document.querySelector(arguments[0]);
     if (!e) return null;
     const r = e.getBoundingClientRect();
     return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
    css,
  );

/**
 * The longest gap between frames while `from` is dragged by pointer onto `to` (both on screen)
 * and dropped, and for a second after (the drop's own work). Null when there is nothing to drag.
 * The points are read in the page: the driver refuses the rectangle of an element partly hidden.
 */
async function pointerDragJank(app, from, to, { hover = null, dy = 0, steps = 24 } = {}) {
  const { session } = app;
  if (hover) {
    const h = await centreOf(session, hover);
    if (!h) return null;
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: h.x, y: h.y }] }],
    });
    await sleep(200);
  }
  // A list scrolled back just before mounts its first rows again on its next frames.
  let a = null;
  let b = null;
  for (let tries = 0; tries < 40 && !(a && b); tries++) {
    if (tries > 0) await sleep(50);
    a = await centreOf(session, from);
    b = await centreOf(session, to);
  }
  if (!a || !b) return null;
  const moves = [];
  for (let i = 1; i <= steps; i++) moves.push({ type: 'pointerMove', duration: 30, origin: 'viewport', x: Math.round(a.x + ((b.x - a.x) * i) / steps), y: Math.round(a.y + ((b.y + dy - a.y) * i) / steps) });
  await startFrameGaps(session);
  await session.cmd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', duration: 0, origin: 'viewport', x: a.x, y: a.y },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', duration: 50, origin: 'viewport', x: a.x, y: a.y + 8 },
          ...moves,
          { type: 'pause', duration: 150 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await session.cmd('DELETE', '/actions');
  await sleep(1000);
  return stopFrameGaps(session);
}

/**
 * The planner's cards are dragged the page's own way (HTML drag and drop), which the driver's
 * pointer does not start: the drag's events are sent in the page, one slot further per frame.
 */
async function plannerDragJank(session) {
  return session.executeAsync(
    `const done = arguments[0];
     const chip = document.querySelector('[data-testid=planner-side] [data-testid=planner-chip]');
     const slots = [...document.querySelectorAll('[data-testid=planner-slot]')].filter((s) => s.childElementCount === 0).slice(0, 40);
     if (!chip || slots.length < 2) return done(null);
     let dt;
     try { dt = new DataTransfer(); } catch { return done(null); }
     const send = (target, type) => target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
     let last = performance.now(), worst = 0, i = 0;
     send(chip, 'dragstart');
     const step = () => {
       const now = performance.now();
       worst = Math.max(worst, now - last);
       last = now;
       if (i > 0) send(slots[i - 1], 'dragleave');
       if (i < slots.length) {
         send(slots[i], 'dragenter');
         send(slots[i], 'dragover');
         i += 1;
         return requestAnimationFrame(step);
       }
       send(slots[slots.length - 1], 'drop');
       send(chip, 'dragend');
       const end = performance.now() + 1000;
       const after = () => {
         const t = performance.now();
         worst = Math.max(worst, t - last);
         last = t;
         if (t < end) requestAnimationFrame(after);
         else done(worst);
       };
       requestAnimationFrame(after);
     };
     requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(step); });`,
  );
}

// ------------------------------------------------------------------ the notes graph

/**
 * Clicks `selector` (a button that shows the graph or changes what it holds) and answers the time
 * to the frame after the graph's first drawing, the time until its layout has settled, and the
 * longest gap between frames from the click until then.
 */
async function graphShown(session, selector) {
  return session.executeAsync(
    `const [selector, done] = arguments;
     const button = [...document.querySelectorAll(selector)].find((b) => b.offsetParent !== null);
     if (!button) return done(null);
     const t0 = performance.now();
     let last = t0, worst = 0, run = true, painted = null;
     const tick = () => { const now = performance.now(); worst = Math.max(worst, now - last); last = now; if (run) requestAnimationFrame(tick); };
     requestAnimationFrame(tick);
     button.click();
     const look = () => {
       const mark = performance.getEntriesByName('quillo:painted:graph').find((m) => m.startTime > t0);
       if (painted === null && mark) painted = mark.startTime - t0;
       const settled = document.querySelector('[data-testid=notes-graph][data-settled]');
       if ((painted !== null && settled) || performance.now() - t0 > 60000) {
         run = false;
         return done({ painted, settled: settled ? performance.now() - t0 : null, worst, caption: document.querySelector('[data-testid=graph-caption]')?.textContent ?? '' });
       }
       requestAnimationFrame(look);
     };
     look();`,
    selector,
  );
}

/** The longest gap between frames while the graph is zoomed in and out by the wheel, one turn a frame, in the page. */
const graphZoomJank = (session) =>
  session.executeAsync(
    `const done = arguments[0];
     const c = document.querySelector('[data-testid=notes-graph]');
     if (!c) return done(null);
     const r = c.getBoundingClientRect();
     let last = performance.now(), worst = 0, i = 0;
     const step = () => {
       const now = performance.now();
       worst = Math.max(worst, now - last);
       last = now;
       if (i < 90) c.dispatchEvent(new WheelEvent('wheel', { deltaY: i < 45 ? -40 : 40, clientX: r.left + r.width * 0.4, clientY: r.top + r.height * 0.4, bubbles: true, cancelable: true }));
       if (++i < 100) requestAnimationFrame(step);
       else done(worst);
     };
     requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(step); });`,
  );

/**
 * The notes graph at 50,000 notes, from the notes screen with its first note open: that note's
 * links, then the whole notebook's most linked notes, each from the click to the first painted
 * graph and until it has settled; then the frame gaps while it is dragged by the pointer and
 * zoomed by the wheel.
 */
async function graphFigures(app) {
  const { session } = app;
  await showScreen(session, screenOf('notes'), false);
  await session.executeAsync(
    `const done = arguments[0];
     const end = performance.now() + 30000;
     const look = () => (document.querySelector('[data-testid=note-pane] button[aria-label="Toggle graph"]') || performance.now() > end ? done() : setTimeout(look, 20));
     look();`,
  );
  await sleep(SETTLE_MS);
  const g = {};
  g.note = await graphShown(session, '[data-testid=note-pane] button[aria-label="Toggle graph"]');
  await sleep(SETTLE_MS);
  g.whole = await graphShown(session, '[role=group][aria-label="Graph of"] button[aria-pressed=false]');
  await sleep(500);
  const c = await centreOf(session, '[data-testid=notes-graph]');
  if (c) {
    await startFrameGaps(session);
    const moves = [];
    for (let i = 1; i <= 30; i++) moves.push({ type: 'pointerMove', duration: 30, origin: 'viewport', x: c.x + Math.round(150 * Math.sin(i / 5)), y: c.y + Math.round(100 * Math.sin(i / 7)) });
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: c.x, y: c.y }, { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 }] }],
    });
    await session.cmd('DELETE', '/actions');
    await sleep(300);
    g.pan = await stopFrameGaps(session);
    g.zoom = await graphZoomJank(session);
  }
  // Back to the note, so the screens after find it as they would.
  await session.execute(`document.querySelector('[data-testid=note-pane] button[aria-label="Toggle graph"]')?.click();`);
  return g;
}

// ------------------------------------------------------------------ round trips

// The page's clock counts whole milliseconds: a single call is timed as 0 or 1 ms, so these
// figures are the time of all calls divided by their number.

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

/** Single calls from the page, one query after another (as a person types them): the median, in ms. */
async function medianCall(session, cmd, queries, rounds = 5) {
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

// ------------------------------------------------------------------ a run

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

/** The tutorials stay closed: a screen's first visit is timed, not its guide. */
const TUTORIALS = ['today', 'notes', 'recurring', 'reports', 'planner', 'habits', 'settings'];
const skipTutorials = (session) =>
  session.execute(`localStorage.setItem('tutorial.seen.v1', JSON.stringify(Object.fromEntries(arguments[0].map((k) => [k, true]))));`, TUTORIALS);

/**
 * When the start screen was painted, in epoch ms: the page's own mark of it, or (should the page
 * no longer mark it) the first moment its project cards are seen, polled every frame.
 */
async function startScreenPainted(session) {
  const marked = await markAfter(session, 'quillo:painted:dashboard', 0, 20000);
  if (marked !== null) return marked;
  return session.executeAsync(
    `const done = arguments[0];
     const look = () => {
       if (document.querySelector('[data-screen=dashboard] [data-testid=project-grid] > *')) return done(performance.timeOrigin + performance.now());
       requestAnimationFrame(look);
     };
     look();`,
  );
}

/**
 * Whether the page's own document waited for WebKit's first draw of the window: under the driver's
 * session (and only there: never in starts without it) the window's first draw sometimes waits
 * the full 500 ms WebKit allows for the web process's first picture, with the page's files unserved
 * meanwhile. Its document is then complete 0.5 s after the navigation began, instead of 40-60 ms.
 */
const HELD_DOCUMENT_MS = 300;
const documentHeld = (session) =>
  session.execute(`const n = performance.getEntriesByType('navigation')[0]; return n ? n.domContentLoadedEventStart : 0;`).then((t) => t > HELD_DOCUMENT_MS);

/** Launches on the current folders: start to the start screen painted, then Today shown. */
async function startFigures(app, allowEmpty) {
  const { session } = app;
  await session.setTimeouts({ script: 300000 });
  const pid = app.pid();
  const startToStartScreen = (await startScreenPainted(session)) - startedMs(pid);
  const held = await documentHeld(session);
  await skipTutorials(session);
  const today = await showScreen(session, screenOf('today'), allowEmpty);
  const todayAfterNav = today ? today.ms : null;
  return { pid, held, startToStartScreen, todayAfterNav, startToToday: startToStartScreen + todayAfterNav };
}

/** Starts taken again at most, per run, when the driver held the first draw (see documentHeld). */
const RETAKES = 4;

/** A launch and its start figures, launched again while the driver held its first draw. */
async function measuredLaunch(allowEmpty, retakes) {
  for (;;) {
    const app = await launch({ env: process.env });
    try {
      const figures = await startFigures(app, allowEmpty);
      if (!figures.held || retakes.count >= RETAKES) return { app, figures };
      retakes.count++;
    } catch (e) {
      await app.close();
      throw e;
    }
    await app.close();
  }
}

/** Launches measured for the start figures; the median is reported, as the floor's is. */
const STARTS = 3;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const backendMb = (pid) => {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) / 1024;
  } catch {
    return null;
  }
};

/** Every screen once, then every project tab once; answers the paint of each by name. */
async function visitAll(session, projectId, allowEmpty, skip = []) {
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

async function appRun(label, count, { notes = null, starts = STARTS, visits = false, jank = false, search = false, reorder = false } = {}) {
  const dataDir = freshFolders(label);
  const allowEmpty = count === 0;
  console.error(`measure: ${label}: generating...`);
  const generated = count > 0 ? generate(dataDir, count, notes) : { bare: {}, reorderId: null, projectId: null };
  const r = { label, count, bare: generated.bare, projectId: generated.projectId };
  // The floor's three views run beside the measured launch and are read at the same moments:
  // the share of the libraries both map, and what else the machine runs, is then the same.
  const floor = await startFloor(3);
  try {
    await appLaunches(r, generated, allowEmpty, floor, { starts, visits, jank, search, reorder });
  } finally {
    await floor.stop();
  }
  return r;
}

async function appLaunches(r, generated, allowEmpty, floor, { starts, visits, jank, search, reorder }) {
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
      const words = ['review', 'zephyr', 'kalo', 'stamire', 'sen', 'tri pel', 'dorbri', 'wex'];
      r.searchTasks = await medianCall(session, 'search_tasks', words);
      r.searchNotes = await medianCall(session, 'search_notes', words);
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
      const j = {};
      const noteErr = (what) => (e) => {
        console.error(`measure: ${what} not measured (${e.message})`);
        return null;
      };
      await showScreen(session, screenOf('upcoming'), allowEmpty);
      j.upcomingScroll = await scrollJank(session, '[data-testid=task-list]').catch(noteErr('Upcoming scroll'));
      await session.execute(`document.querySelector('main').scrollTop = 0;`);
      j.upcomingDrag = await pointerDragJank(app, '[data-testid=task-list] > [data-index="1"] [data-testid=drag-handle]', '[data-testid=task-list] > [data-index="4"]', {
        hover: '[data-testid=task-list] > [data-index="1"]',
        dy: 10,
        steps: 12,
      }).catch(noteErr('Upcoming drag'));
      await showScreen(session, screenOf('board'), allowEmpty);
      j.boardScroll = await scrollJank(session, '[data-testid=all-projects-board] [data-testid=column-cards]', 600).catch(noteErr('board scroll'));
      // A card is pressed once the pointer has come to rest on it, as a person's does: its tools
      // mount on that first hover, not in the frame of the press.
      const boardCard = '[data-testid=all-projects-board] > [data-index="0"] [data-testid=board-card][data-index="2"]';
      j.boardDrag = await pointerDragJank(app, boardCard, '[data-testid=all-projects-board] > [data-index="1"] [data-testid=board-card][data-index="3"]', {
        hover: boardCard,
      }).catch(noteErr('board drag'));
      if (generated.projectId) {
        await showProject(session, generated.projectId);
        j.projectBoardScroll = await scrollJank(session, '[data-testid=project-board] [data-testid=column-cards]', 600).catch(noteErr('project board scroll'));
        const backlogCard = '[data-column=backlog] [data-testid=board-card][data-index="2"]';
        j.projectBoardDrag = await pointerDragJank(app, backlogCard, '[data-column=today] [data-testid=board-card], [data-column=today] [data-testid=column-cards]', {
          hover: backlogCard,
        }).catch(noteErr('project board drag'));
        await showTab(session, TABS[1]);
        j.projectListScroll = await scrollJank(session, '[data-testid=task-list]').catch(noteErr('project list scroll'));
        await showTab(session, TABS[0]);
      }
      await showScreen(session, screenOf('planner'), allowEmpty);
      j.plannerScroll = await scrollJank(session, '[data-testid=planner-grid]', 300).catch(noteErr('planner scroll'));
      j.plannerDrag = await plannerDragJank(session).catch(noteErr('planner drag'));
      await showScreen(session, screenOf('notes'), allowEmpty);
      j.notesScroll = await scrollJank(session, '[data-testid=notes-tree-scroll]').catch(noteErr('notes list scroll'));
      r.jank = j;
      if (!allowEmpty) {
        console.error(`measure: ${label}: the notes graph...`);
        r.graph = await graphFigures(app).catch(noteErr('the notes graph'));
      }
    }
    await sleep(SETTLE_MS);
    r.pssAfter = pssMb(pid);
    r.floorAfter = floor.pss();
    r.ownAfter = privateMb(pid);
    r.floorOwnAfter = floor.own();
    r.backendAfter = backendMb(pid);
    r.webAfter = r.pssAfter - r.backendAfter;
    if (visits === 'twice') {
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

// ------------------------------------------------------------------ seen from outside

const pixelsBin = join(repoRoot, 'build', 'measure', 'pixels');

/**
 * The pixel watcher (tools/measure_pixels.cpp): XTEST input and the root window's pixels. Each
 * command answers the lines up to its last ("ok", "changes" or "end").
 */
function startPixels() {
  const child = spawn(pixelsBin, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  let wake = null;
  let buffer = '';
  child.stdout.on('data', (chunk) => {
    buffer += chunk;
    for (let i; (i = buffer.indexOf('\n')) >= 0; ) {
      lines.push(buffer.slice(0, i));
      buffer = buffer.slice(i + 1);
    }
    wake?.();
  });
  child.on('exit', () => wake?.());
  const nextLine = async () => {
    while (lines.length === 0) {
      if (child.exitCode !== null) throw new Error('the pixel watcher ended');
      await new Promise((r) => (wake = r));
    }
    return lines.shift();
  };
  let queue = Promise.resolve();
  return {
    ask(command) {
      const answer = queue.then(async () => {
        child.stdin.write(`${command}\n`);
        const out = [];
        for (;;) {
          const line = await nextLine();
          out.push(line);
          if (/^(ok|changes|end|error)\b/.test(line)) return out;
        }
      });
      queue = answer.catch(() => undefined);
      return answer;
    },
    stop() {
      child.stdin.end('quit\n');
    },
  };
}

/** Where the page's point (0, 0) is on the screen: the pointer is moved there and the page says where it saw it. */
async function pageOffset(session, px) {
  await session.execute(
    `window.__pointerAt = null;
     window.__pointerSeen = (e) => (window.__pointerAt = [e.clientX, e.clientY]);
     window.addEventListener('pointermove', window.__pointerSeen, true);`,
  );
  await px.ask('move 590 390');
  await px.ask('move 600 400');
  const at = await session.executeAsync(
    `const done = arguments[0];
     const end = performance.now() + 3000;
     const look = () => {
       if (window.__pointerAt || performance.now() > end) {
         window.removeEventListener('pointermove', window.__pointerSeen, true);
         return done(window.__pointerAt);
       }
       setTimeout(look, 10);
     };
     look();`,
  );
  return at ? { x: 600 - at[0], y: 400 - at[1] } : null;
}

// The part of an element inside the window, or null when none shows there or its centre is
// covered by another (the footer over a list's last rows); in the page's scripts.
const IN_VIEW_JS = `
  const inView = (e) => {
    const r = e.getBoundingClientRect();
    const left = Math.max(0, r.left), top = Math.max(0, r.top);
    const right = Math.min(innerWidth, r.right), bottom = Math.min(innerHeight, r.bottom);
    if (right - left < 2 || bottom - top < 2) return null;
    const hit = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
    return hit && (hit === e || e.contains(hit)) ? { left, top, right, bottom } : null;
  };`;

/** The centre of the part in the window of the first element `css` names (with the text `text`, when given) that shows there. */
const shownCentre = (session, css, text = null) =>
  session.execute(
    `const [css, text] = arguments;
     ${IN_VIEW_JS}
     const e = [...document.querySelectorAll(css)].find((b) => inView(b) && (text === null || b.textContent.trim() === text));
     if (!e) return null;
     const r = inView(e);
     return { x: Math.round((r.left + r.right) / 2), y: Math.round((r.top + r.bottom) / 2) };`,
    css,
    text,
  );

/**
 * Clicks through XTEST the element `css` (and `text`) names and answers, from the screen's own
 * pixels, the first and the last change of 200 pixels or more after the click before 2 s without
 * one (6 s at most), in ms after the click.
 */
async function clickSeen(session, px, offset, css, text = null) {
  const c = await shownCentre(session, css, text);
  if (!c) return null;
  const [line] = await px.ask(`click ${c.x + offset.x} ${c.y + offset.y} 2000 6000`);
  const [, , first, last, count] = line.split(' ').map(Number);
  return { first: first < 0 ? null : first, last: last < 0 ? null : last, count };
}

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

/**
 * A launch watched from outside on the current folders: from the process's start, the window's
 * first frame, its frames before the first with content (more than 16 colours: a blank window
 * repainted), the first content and the last change; then every screen and project tab clicked
 * in turn, as a person does, each from its click to its last change.
 */
async function visualRun(label) {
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

// ------------------------------------------------------------------ the first click after start

/** The screens a person can open from the start screen, and a project. */
const EARLY_KINDS = [...SCREENS.map((s) => s.kind).filter((k) => k !== 'dashboard'), 'project'];

/**
 * A fresh launch per screen: the screen opened `delay` ms after the start screen was painted, at
 * once (a click does not wait for the page to settle); answers each screen's paint.
 */
async function earlyVisits(delay, projectId, kinds = EARLY_KINDS) {
  const out = {};
  for (const kind of kinds) {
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
          ? await paintAfter(session, { root: `[data-screen=project][data-project-id="${projectId}"] [data-tab=board]`, rows: '[data-testid=board-card]', only: true }, { nav: `project/${projectId}` }, 60000, false)
          : await visitNow(session, screenOf(kind), false);
    } finally {
      await app.close();
    }
  }
  return out;
}

// ------------------------------------------------------------------ typing and clicking

const percentile = (xs, p) => {
  if (!xs || xs.length === 0) return null;
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

/**
 * Sends `count` key presses through the driver into the focused field, a person's pace apart,
 * and answers, for each, the time from the key's event in the page to the end of the frame that
 * draws its character (the frame's work done: a task queued from its animation frame has run).
 */
async function keysToPaint(session, count = 200, key = 'x') {
  await session.execute(
    `window.__keyTimes = [];
     window.__keySeen = (e) => {
       const t = e.timeStamp;
       requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - t), 0));
     };
     document.addEventListener('keydown', window.__keySeen, true);`,
  );
  const actions = [];
  for (let i = 0; i < count; i++) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'pause', duration: 60 });
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
  await sleep(500);
  const times = await session.execute(`document.removeEventListener('keydown', window.__keySeen, true); return window.__keyTimes;`);
  return { p50: percentile(times, 50), p95: percentile(times, 95), keys: times.length };
}

/** Presses keys through the driver (WebDriver key values: "\uE009" Control, "\uE010" End, "\uE00C" Escape). */
async function press(session, ...keys) {
  const actions = [];
  for (const k of keys) actions.push({ type: 'keyDown', value: k });
  for (const k of [...keys].reverse()) actions.push({ type: 'keyUp', value: k });
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

/** Moves the driver's pointer onto the first shown element `css` names and lets it rest there. */
async function pointerRest(session, css, restMs = 250) {
  const c = await shownCentre(session, css);
  if (!c) return false;
  await session.cmd('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: c.x, y: c.y }] }],
  });
  await session.cmd('DELETE', '/actions');
  await sleep(restMs);
  return true;
}

/** Clicks the centre of the first shown element `css` names with the driver's pointer. */
async function pointerClick(session, css, text = null) {
  const c = await shownCentre(session, css, text);
  if (!c) return false;
  await session.cmd('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', duration: 0, origin: 'viewport', x: c.x, y: c.y },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ] }],
  });
  await session.cmd('DELETE', '/actions');
  return true;
}

// The page's policy refuses code made from text (new Function, eval): a condition given as a
// script body is written into the script the driver runs.
const waitFor = (session, js, timeoutMs = 20000) =>
  session.executeAsync(
    `const [timeoutMs, done] = arguments;
     const test = () => { ${js} };
     const end = performance.now() + timeoutMs;
     const look = () => (test() ? done(true) : performance.now() > end ? done(false) : setTimeout(look, 20));
     look();`,
    timeoutMs,
  );

/**
 * Clicks `target` (a selector, or a function answering one) with the driver's pointer `times`
 * times, `between` apart, and answers p50 and p95
 * of the time from each click's event in the page to the end of the frame in which `changed`
 * (a script body run after each change of the page; `window.__clicked` is the element clicked,
 * `window.__clickedWas` its aria-label and aria-pressed before) first holds. `after` (a function) runs between clicks.
 */
async function clicksToPaint(session, target, changed, { text = null, times = 20, between = 400, after = null } = {}) {
  const seen = [];
  for (let i = 0; i < times; i++) {
    // A function gives each click's element (after the pointer has come to rest where needed).
    const css = typeof target === 'function' ? await target() : target;
    if (!css) break;
    const armed = await session.execute(
      `const [css, text] = arguments;
       ${IN_VIEW_JS}
       const target = [...document.querySelectorAll(css)].find((b) => inView(b) && (text === null || b.textContent.trim() === text));
       if (!target) return false;
       window.__clicked = target;
       window.__clickedWas = { label: target.getAttribute('aria-label'), pressed: target.getAttribute('aria-pressed') };
       window.__clickTook = null;
       const test = () => { ${changed} };
       let at = null;
       const onClick = (e) => {
         at = e.timeStamp;
         window.removeEventListener('click', onClick, true);
         check();
       };
       const check = () => {
         if (at === null || !test()) return;
         observer.disconnect();
         requestAnimationFrame(() => setTimeout(() => (window.__clickTook = performance.now() - at), 0));
       };
       const observer = new MutationObserver(check);
       observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
       window.addEventListener('click', onClick, true);
       return true;`,
      css,
      text,
    );
    if (!armed) break;
    await pointerClick(session, css, text);
    const took = await session.executeAsync(
      `const done = arguments[0];
       const end = performance.now() + 10000;
       const look = () => (window.__clickTook !== null ? done(window.__clickTook) : performance.now() > end ? done(null) : setTimeout(look, 10));
       look();`,
    );
    if (typeof took === 'number') seen.push(took);
    if (after) await after();
    await sleep(between);
  }
  return { p50: percentile(seen, 50), p95: percentile(seen, 95), clicks: seen.length };
}

/** CPU time of a process and everything it started, in seconds. */
function cpuSeconds(root) {
  let ticksUsed = 0;
  for (const pid of [root, ...descendants(root)]) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticksUsed += Number(f[11]) + Number(f[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticksUsed / ticks;
}

/** CPU of all the app's processes from 1 s to 10 s after `change` ran, in % of one core. */
async function idleCpuAfter(pid, change) {
  await change();
  await sleep(1000);
  const from = cpuSeconds(pid);
  const t0 = Date.now();
  await sleep(9000);
  return ((cpuSeconds(pid) - from) / ((Date.now() - t0) / 1000)) * 100;
}

/** A note of about 200 KB: headings, paragraphs, lists and links, as a long-kept note grows. */
function longNoteText() {
  const words = 'plan review draft meeting notes budget design launch follow-up summary'.split(' ');
  const parts = [];
  for (let i = 0; parts.join('').length < 200000; i++) {
    parts.push(`## Section ${i}\n\n`);
    for (let p = 0; p < 3; p++) parts.push(`${Array.from({ length: 60 }, (_, w) => words[(i * 7 + p * 3 + w) % words.length]).join(' ')}.\n\n`);
    parts.push(`- [ ] item ${i} one\n- [x] item ${i} two\n- see [[Section ${i}]] and #tag${i % 9}\n\n`);
  }
  return parts.join('');
}

/**
 * On the current folders (a heavy user's): key-to-paint in the note editor (a 200 KB note), in
 * quick add and in the task drawer's title; click-to-paint for completing a task, starting a
 * Jolt and ticking a habit; the CPU of all processes on an idle screen after a change.
 */
async function interactionRun() {
  const r = {};
  const app = await launch({ env: process.env });
  const { session } = app;
  const noteErr = (what) => (e) => {
    console.error(`measure: ${what} not measured (${e.message})`);
    return null;
  };
  try {
    await session.setTimeouts({ script: 300000 });
    await startScreenPainted(session);
    await skipTutorials(session);
    const pid = app.pid();

    // The note editor with a 200 KB note, typed into at its end.
    r.editor = await (async () => {
      const made = await app.invoke('create_note', { input: { title: 'A long kept note', content: longNoteText(), project_id: null } });
      if (!made.ok) throw new Error(JSON.stringify(made.err));
      await session.execute(`window.dispatchEvent(new CustomEvent('nav:open-note', { detail: { id: arguments[0], project_id: null } }));`, made.ok.id);
      if (!(await waitFor(session, `return document.querySelector('input[aria-label="Note title"]')?.value === 'A long kept note' && document.querySelector('[data-testid=markdown-editor] .cm-content');`))) throw new Error('the note did not open');
      await sleep(SETTLE_MS);
      await pointerClick(session, '[data-testid=markdown-editor] .cm-content');
      await press(session, '\uE009', '\uE010');
      await sleep(300);
      return keysToPaint(session);
    })().catch(noteErr('the note editor'));

    // Quick add, as the capture shortcut opens it.
    r.quickAdd = await (async () => {
      await press(session, '\uE00C');
      await showScreen(session, screenOf('today'), false);
      await app.invoke('plugin:event|emit', { event: 'quick:capture', payload: null });
      if (!(await waitFor(session, `return document.activeElement?.placeholder?.startsWith('Type a task');`))) throw new Error('quick add did not open');
      await sleep(300);
      const k = await keysToPaint(session);
      await press(session, '\uE00C');
      return k;
    })().catch(noteErr('quick add'));

    // The task drawer's title.
    r.drawer = await (async () => {
      await sleep(500);
      await pointerClick(session, '[data-screen=today] [data-testid=task-list] [data-testid=task-title]');
      if (!(await waitFor(session, `return document.querySelector('input[aria-label="Title"]');`))) throw new Error('the task drawer did not open');
      await pointerClick(session, 'input[aria-label="Title"]');
      await press(session, '\uE010');
      await sleep(300);
      const k = await keysToPaint(session);
      await press(session, '\uE00C');
      return k;
    })().catch(noteErr('the task drawer'));

    // Completing a task: its check box, in Today's list.
    await sleep(SETTLE_MS);
    // A row draws its buttons once the pointer is on it, as a person's is before the click.
    const openTaskBox = async () => {
      // An open task's row, brought into the middle of the window when none shows.
      const id = await session.executeAsync(
        `const done = arguments[0];
         ${IN_VIEW_JS}
         const rows = () => [...document.querySelectorAll('[data-screen=today] [data-testid=task-list] [data-task-id]')].filter((e) => !e.querySelector('.line-through'));
         const shown = () => rows().find((e) => inView(e));
         if (shown()) return done(shown().getAttribute('data-task-id'));
         rows()[0]?.scrollIntoView({ block: 'center' });
         requestAnimationFrame(() => requestAnimationFrame(() => done(shown()?.getAttribute('data-task-id') ?? null)));`,
      );
      if (!id) return null;
      const box = `[data-screen=today] [data-task-id="${id}"] button[aria-label="Mark done"]`;
      await pointerRest(session, `[data-screen=today] [data-task-id="${id}"]`);
      return (await waitFor(session, `return !!document.querySelector('${box}');`, 3000)) ? box : null;
    };
    r.complete = await clicksToPaint(session, openTaskBox, `return !window.__clicked.isConnected || window.__clicked.getAttribute('aria-label') !== window.__clickedWas.label;`).catch(noteErr('completing a task'));

    // The CPU on an idle screen after one change of its list. The completions just measured
    // left a toast each; those go first, or their leaving would be counted as this change's.
    await waitFor(session, `return document.querySelectorAll('[data-testid=toast]').length === 0;`, 20000);
    await sleep(SETTLE_MS);
    r.idleCpu = await idleCpuAfter(pid, async () => {
      const box = await openTaskBox();
      if (box) await pointerClick(session, box);
    }).catch(noteErr('idle CPU'));

    // Starting a Jolt from Today's header; the window turns compact, and is turned back between clicks.
    await session.execute(`document.querySelector('[data-screen=today] header')?.scrollIntoView({ block: 'start' });`);
    await sleep(300);
    r.jolt = await clicksToPaint(session, '[data-screen=today] header button', `return !!document.querySelector('[data-window-mode=compact]');`, {
      text: 'Jolt',
      times: 10,
      between: 600,
      after: async () => {
        await app.invoke('stop_timer', {});
        await app.invoke('exit_compact_mode', {});
        await waitFor(session, `return !document.querySelector('[data-window-mode=compact]') && document.querySelector('[data-screen=today]');`);
      },
    }).catch(noteErr('starting a Jolt'));

    // Ticking a habit: its last day, on and off again.
    r.habit = await (async () => {
      await showScreen(session, screenOf('habits'), false);
      await sleep(SETTLE_MS);
      return clicksToPaint(
        session,
        '[data-testid=habit-row] [role=group] button:last-child',
        `return window.__clicked.getAttribute('aria-pressed') !== window.__clickedWas.pressed;`,
      );
    })().catch(noteErr('ticking a habit'));
  } finally {
    await app.close();
  }
  return r;
}

/**
 * A vault of 1,000 entries (a keyring of its own): the PIN's hash alone (an unlock from the page,
 * the median of five), then from the PIN's last digit typed on the Keychain screen to its list
 * painted, the median of three.
 */
async function vaultRun() {
  const base = join(tmp, 'vault');
  freshFolders('vault');
  const keyring = await startKeyring(base);
  const r = {};
  try {
    const app = await launch({ env: { ...process.env, ...keyring.env } });
    const { session } = app;
    try {
      await session.setTimeouts({ script: 300000 });
      await startScreenPainted(session);
      await skipTutorials(session);
      const pin = '2468';
      const setup = await app.invoke('vault_setup_pin', { pin });
      if (!setup.ok) throw new Error(JSON.stringify(setup.err));
      const made = await session.executeAsync(
        `const done = arguments[0];
         (async () => {
           for (let i = 0; i < 1000; i++)
             await window.__QUILLO_IPC__.invoke('vault_create_entry', { input: { platform: 'Service ' + i, label: i % 3 ? 'Work' : 'Personal', username: 'user' + i, email: 'user' + i + '@example.org', password: 'pw-' + i + '-secret', url: 'https://service' + i + '.example.org' } });
           done(true);
         })().catch((e) => done(String(e && e.message || JSON.stringify(e))));`,
      );
      if (made !== true) throw new Error(made);
      r.entries = 1000;
      r.hash = await session.executeAsync(
        `const [pin, done] = arguments;
         (async () => {
           const times = [];
           for (let i = 0; i < 5; i++) {
             await window.__QUILLO_IPC__.invoke('vault_lock', {});
             const t0 = performance.now();
             await window.__QUILLO_IPC__.invoke('vault_unlock', { pin });
             times.push(performance.now() - t0);
           }
           await window.__QUILLO_IPC__.invoke('vault_lock', {});
           times.sort((a, b) => a - b);
           done(times[2]);
         })().catch((e) => done(String(e && e.message || JSON.stringify(e))));`,
        pin,
      );
      const unlocks = [];
      for (let i = 0; i < 3; i++) {
        await showScreen(session, screenOf('dashboard'), false);
        await app.invoke('vault_lock', {});
        await showScreen(session, screenOf('keychain'), false);
        if (!(await waitFor(session, `return document.querySelector('input[aria-label="PIN"]');`))) break;
        await pointerClick(session, '[data-pin=PIN]');
        await session.execute(
          `window.__listTook = null;
           window.__lastKey = null;
           document.addEventListener('keydown', (e) => (window.__lastKey = e.timeStamp), true);
           const observer = new MutationObserver(() => {
             if (!document.querySelector('[data-screen=keychain] [data-entry]')) return;
             observer.disconnect();
             requestAnimationFrame(() => setTimeout(() => (window.__listTook = performance.now() - window.__lastKey), 0));
           });
           observer.observe(document.body, { subtree: true, childList: true });`,
        );
        const actions = [];
        for (const d of pin) actions.push({ type: 'keyDown', value: d }, { type: 'keyUp', value: d }, { type: 'pause', duration: 80 });
        await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
        await session.cmd('DELETE', '/actions');
        const took = await session.executeAsync(
          `const done = arguments[0];
           const end = performance.now() + 20000;
           const look = () => (window.__listTook !== null ? done(window.__listTook) : performance.now() > end ? done(null) : setTimeout(look, 10));
           look();`,
        );
        if (typeof took === 'number') unlocks.push(took);
      }
      r.unlockToList = median(unlocks);
      r.unlocks = unlocks.length;
    } finally {
      await app.close();
    }
  } finally {
    keyring.stop();
  }
  return r;
}

// ------------------------------------------------------------------ the run

const ms = (x) => (x === null || x === undefined || typeof x !== 'number' || Number.isNaN(x) ? '-' : `${x.toFixed(x < 10 ? 2 : 1)} ms`);
const mb = (x) => (typeof x === 'number' ? `${x.toFixed(0)} MiB` : '-');
const ratio = (a, b) => (typeof a === 'number' && typeof b === 'number' && b > 0 ? `${(a / b).toFixed(2)}x` : '-');
const verdict = (ok) => (ok === null || ok === undefined ? '' : ok ? 'met' : 'MISSED');
const rows = [];
const row = (what, value, against = '', r = '', target = '', ok = null) => rows.push([what, value, against, r, target, verdict(ok)]);
const paintMs = (p) => (p ? p.ms : null);
const le = (x, limit) => (typeof x === 'number' ? x <= limit : null);

console.error('measure: warming up...');
await reference(3);
{
  freshFolders('warm-up');
  const app = await launch({ env: process.env });
  try {
    await startFigures(app, true);
  } finally {
    await app.close();
  }
}

console.error('measure: the floor...');
const refOne = [];
for (let i = 0; i < STARTS; i++) refOne.push(await reference(1));
const refThree = await reference(3);
// The same rows drawn by React with the app's style sheet (scripts/measure builds the page).
const refReact = [];
for (let i = 0; i < STARTS; i++) refReact.push(await reference(1, reactFloorDir));
const floorPaint = median(refOne.map((x) => x.firstPaint));
const reactFloorPaint = median(refReact.map((x) => x.firstPaint));
const floorPssOne = median(refOne.map((x) => x.pss));

// --quick: one start of each, the 20k run alone (with the searches), for trying a change.
const quick = process.argv.includes('--quick');
const empty = await appRun('empty', 0, quick ? { starts: 1 } : {});
const heavy = await appRun('20k', 20000, { notes: 50000, visits: 'twice', jank: true, ...(quick ? { starts: 1, search: true } : {}) });
const huge = quick ? { label: '100k', bare: {} } : await appRun('100k', 100000, { notes: 50000, starts: 1, visits: 'once', search: true, reorder: true });

// Seen from outside, without the floor on the screen: the start, then every screen clicked.
console.error('measure: empty: seen from outside...');
freshFolders('empty');
const visualEmpty = await visualRun('empty');
console.error('measure: 20k: seen from outside...');
freshFolders('20k');
const visualHeavy = await visualRun('20k');
// The first click after start, on the 20k folders: a launch per screen and moment.
const early = {};
for (const delay of [500, 1000]) {
  console.error(`measure: 20k: first visits ${delay} ms after the start screen...`);
  early[delay] = await earlyVisits(delay, heavy.projectId, quick ? ['settings', 'habits', 'notes', 'project'] : EARLY_KINDS);
}
console.error('measure: 20k: typing and clicking...');
const typed = await interactionRun();
console.error('measure: a vault of 1,000 entries...');
const vault = await vaultRun().catch((e) => {
  console.error(`measure: the vault not measured (${e.message})`);
  return {};
});

// Start.
row(`floor's page drawn by React, the app's style sheet in force (median of ${STARTS})`, ms(reactFloorPaint), `floor first paint ${ms(floorPaint)}`, ratio(reactFloorPaint, floorPaint));
for (const r of [empty, heavy]) {
  row(`${r.label}: start to start screen painted (median of ${r.starts})`, ms(r.startToStartScreen), `floor first paint ${ms(floorPaint)}`, ratio(r.startToStartScreen, floorPaint), '<= 1.3x', le(r.startToStartScreen, 1.3 * floorPaint));
  row(`${r.label}: start to Today painted (median of ${r.starts})`, ms(r.startToToday), `floor first paint ${ms(floorPaint)}`, ratio(r.startToToday, floorPaint), '<= 1.3x', le(r.startToToday, 1.3 * floorPaint));
  row(`${r.label}: start to Today painted, fastest to slowest`, `${ms(r.startToTodayRange[0])} to ${ms(r.startToTodayRange[1])}`, '', `${ratio(r.startToTodayRange[0], floorPaint)} to ${ratio(r.startToTodayRange[1], floorPaint)}`);
  row(`${r.label}: starts taken again, their first draw held by the driver's session`, String(r.startsRetaken ?? 0), `at most ${RETAKES}`);
}

// The start seen from outside.
for (const v of [visualEmpty, visualHeavy]) {
  row(`${v.label}: start to the window's first frame, seen from outside`, ms(v.firstFrame), v.held ? 'its first draw held by the driver' : '');
  row(`${v.label}: start to the window's first content (more than 16 colours), seen from outside`, ms(v.firstContent), `last change at ${ms(v.lastChange)}`);
  row(`${v.label}: blank repaints before the first content`, v.blankRepaints ?? '-', "the window's first frame not counted", '', '0', v.blankRepaints === null || v.blankRepaints === undefined ? null : v.blankRepaints === 0);
}

// Every screen, first and later visits, at 20k tasks / 50k notes.
const names = [...SCREENS.map((s) => s.kind), 'project', ...TABS.map((t) => `project:${t.tab}`)];
for (const name of names) {
  const first = name === 'today' ? heavy.todayAfterNav : paintMs(heavy.first?.[name]);
  const later = paintMs(heavy.later?.[name]);
  const seen = heavy.first?.[name];
  const what =
    name === 'dashboard' ? 'the start screen; this is a return to it'
    : name === 'project:board' ? 'the project opens on it (see project); a return to it'
    : name === 'today' ? 'from the start screen, median of the starts'
    : seen ? `${seen.via}, in the page after ${ms(seen.dom)}`
    : 'not painted within 60 s';
  row(`20k: ${name} painted after navigation, first visit`, ms(first), what, '', name === 'dashboard' ? '' : '<= 100 ms', name === 'dashboard' ? null : le(first, 100));
  row(`20k: ${name} painted after navigation, later visit`, ms(later), heavy.later?.[name] ? `${heavy.later[name].via}, in the page after ${ms(heavy.later[name].dom)}` : '');
  for (const delay of [500, 1000]) {
    const e = early[delay]?.[name];
    if (e !== undefined) row(`20k: ${name} first visit ${delay / 1000} s after the start screen painted`, ms(paintMs(e)), e ? `${e.via}, a launch of its own` : 'not painted within 60 s', '', '<= 100 ms', le(paintMs(e), 100));
  }
  const seenHeavy = visualHeavy.screens?.[name];
  if (seenHeavy !== undefined) {
    const seenEmpty = visualEmpty.screens?.[name];
    const live = LIVE_SCREENS.has(name);
    const target = live ? '' : '<= 250 ms, <= 1.5x';
    const ok = live || !seenHeavy || typeof seenHeavy.last !== 'number' ? null : seenHeavy.last <= 250 && (typeof seenEmpty?.last === 'number' ? seenHeavy.last <= 1.5 * seenEmpty.last : true);
    row(
      `20k: ${name} visually complete after the click (last change of its pixels)`,
      ms(seenHeavy?.last),
      `${live ? `${LIVE_SCREENS.get(name)}; ` : ''}first change ${ms(seenHeavy?.first)}, ${seenHeavy?.count ?? '-'} changes; empty ${ms(seenEmpty?.last)}`,
      ratio(seenHeavy?.last, seenEmpty?.last),
      target,
      ok,
    );
  }
}
row('notes: painted with 50,000 notes, first visit', ms(paintMs(heavy.first?.notes)), '', '', '<= 100 ms', le(paintMs(heavy.first?.notes), 100));
{
  const up = paintMs(heavy.first?.upcoming);
  const none = paintMs(empty.first?.upcoming);
  row('Upcoming painted after navigation, first visit, 20k vs empty', ms(up), `empty ${ms(none)}`, ratio(up, none), '<= 2x', typeof up === 'number' && typeof none === 'number' ? up <= 2 * none : null);
}

// Frame gaps.
const gaps = [
  ['Upcoming, scrolling', 'upcomingScroll'],
  ['Upcoming, dragging a row', 'upcomingDrag'],
  ['board, scrolling a column', 'boardScroll'],
  ['board, dragging a card to another project', 'boardDrag'],
  ['project board, scrolling Backlog', 'projectBoardScroll'],
  ['project board, dragging a card to Today', 'projectBoardDrag'],
  ['project list, scrolling', 'projectListScroll'],
  ['planner, scrolling the week', 'plannerScroll'],
  ['planner, dragging a task over the week', 'plannerDrag'],
  ['notes list, scrolling', 'notesScroll'],
];
for (const [what, key] of gaps) {
  const x = heavy.jank?.[key];
  row(`20k: longest frame gap, ${what}`, ms(x), x === null || x === undefined ? 'not measured' : '', '', '<= 50 ms', le(x, 50));
}
row('notes list, dragging', '-', 'the notes list has no drag');

// The notes graph at 50,000 notes.
for (const [what, key] of [["the open note's links", 'note'], ["the notebook's most linked notes", 'whole']]) {
  const x = heavy.graph?.[key];
  row(`notes graph, ${what}: click to first graph painted`, ms(x?.painted), x ? `${x.caption || 'nothing left out'}` : 'not measured', '', '<= 500 ms', le(x?.painted, 500));
  row(`notes graph, ${what}: longest frame gap until settled`, ms(x?.worst), x ? `settled after ${ms(x.settled)}` : '', '', '<= 50 ms', le(x?.worst, 50));
}
row('notes graph: longest frame gap while dragged by the pointer', ms(heavy.graph?.pan), '', '', '<= 50 ms', le(heavy.graph?.pan, 50));
row('notes graph: longest frame gap while zoomed (wheel events sent in the page)', ms(heavy.graph?.zoom), '', '', '<= 50 ms', le(heavy.graph?.zoom, 50));
row('project list, dragging', '-', 'the project list has no drag');

// Typing and clicking, at 20k tasks / 50k notes.
for (const [what, key] of [['the note editor, a 200 KB note', 'editor'], ['quick add', 'quickAdd'], ["the task drawer's title", 'drawer']]) {
  const k = typed[key];
  row(`20k: key press to painted character, ${what}, p95 of ${k?.keys ?? '-'}`, ms(k?.p95), `p50 ${ms(k?.p50)}`, '', '<= 16 ms', le(k?.p95, 16));
}
for (const [what, key] of [['completing a task', 'complete'], ['starting a Jolt', 'jolt'], ['ticking a habit', 'habit']]) {
  const c = typed[key];
  row(`20k: click to painted change, ${what}, p95 of ${c?.clicks ?? '-'}`, ms(c?.p95), `p50 ${ms(c?.p50)}`, '', '<= 50 ms', le(c?.p95, 50));
}
row('20k: CPU of all processes on an idle screen after a change, 1 s to 10 s after it', typeof typed.idleCpu === 'number' ? `${typed.idleCpu.toFixed(2)} %` : '-', 'of one core; a task completed on Today', '', '<= 1 %', le(typed.idleCpu, 1));
row(
  `vault of ${vault.entries ?? 1000} entries: PIN to list painted, median of ${vault.unlocks ?? '-'}`,
  ms(vault.unlockToList),
  `the PIN's hash alone (an unlock from the page) ${ms(vault.hash)}`,
  '',
  '<= the hash + 150 ms',
  typeof vault.unlockToList === 'number' && typeof vault.hash === 'number' ? vault.unlockToList <= vault.hash + 150 : null,
);

// Memory.
row('floor on its own: PSS, one view painted', mb(floorPssOne));
row('floor on its own: PSS, three views (two hidden) loaded', mb(refThree.pss));
for (const r of [empty, heavy]) row(`${r.label}: PSS all windows (${r.pages} pages) before the visits`, mb(r.pssBefore), `floor's three views then ${mb(r.floorBefore)}`, ratio(r.pssBefore, r.floorBefore));
row(`20k: PSS all windows after visiting every screen`, mb(heavy.pssFirstVisits), `floor's three views then ${mb(heavy.floorFirstVisits)}`, ratio(heavy.pssFirstVisits, heavy.floorFirstVisits), '<= 1.15x', typeof heavy.floorFirstVisits === 'number' ? heavy.pssFirstVisits <= 1.15 * heavy.floorFirstVisits : null);
row(`20k: PSS all windows after a second visit of every screen, scrolling and dragging`, mb(heavy.pssAfter), `floor's three views then ${mb(heavy.floorAfter)}`, ratio(heavy.pssAfter, heavy.floorAfter));
row(`20k: PSS all windows after every screen twice with scrolling, against before the visits`, mb(heavy.pssAfter), `before the visits ${mb(heavy.pssBefore)}`, ratio(heavy.pssAfter, heavy.pssBefore), '<= 1.3x', typeof heavy.pssBefore === 'number' ? heavy.pssAfter <= 1.3 * heavy.pssBefore : null);
row(`20k: private memory all windows then, against before the visits`, mb(heavy.ownAfter), `before the visits ${mb(heavy.ownBefore)}`, ratio(heavy.ownAfter, heavy.ownBefore));
row(`20k: PSS all windows 30 s back on Today`, mb(heavy.pssReturn), `before the visits ${mb(heavy.pssBefore)}`, ratio(heavy.pssReturn, heavy.pssBefore), 'within 10 %', typeof heavy.pssReturn === 'number' ? Math.abs(heavy.pssReturn / heavy.pssBefore - 1) <= 0.1 : null);
row(`20k: floor's three views at that moment`, mb(heavy.floorReturn), '', ratio(heavy.pssReturn, heavy.floorReturn));
for (const r of [empty, heavy]) {
  row(`${r.label}: private memory all windows before the visits`, mb(r.ownBefore), `floor's then ${mb(r.floorOwnBefore)}`, ratio(r.ownBefore, r.floorOwnBefore));
  row(`${r.label}: private memory all windows after the visits`, mb(r.ownAfter), `floor's then ${mb(r.floorOwnAfter)}`, ratio(r.ownAfter, r.floorOwnAfter));
}
row(`20k: private memory all windows 30 s back on Today`, mb(heavy.ownReturn), `before the visits ${mb(heavy.ownBefore)}`, ratio(heavy.ownReturn, heavy.ownBefore));
row(`20k: back-end process PSS after the second visits and the drags`, mb(heavy.backendAfter), `the web processes ${mb(heavy.webAfter)}`);
row(`100k/50k: back-end process PSS after visiting every screen`, mb(huge.backendAfter), `the web processes ${mb(huge.webAfter)}`, '', '<= 150 MiB', le(huge.backendAfter, 150));
row(`100k/50k: PSS all windows after visiting every screen once`, mb(huge.pssAfter), `floor's three views then ${mb(huge.floorAfter)}`, ratio(huge.pssAfter, huge.floorAfter));

// Round trips.
for (const r of [heavy, huge]) {
  const floor = typeof r.bare.list_day === 'number' && typeof r.roundTrip === 'number' ? r.bare.list_day + r.roundTrip : null;
  row(`${r.label}: IPC round trip from the page (no table), mean`, ms(r.roundTrip));
  row(`${r.label}: Today's 200-row list from the page, mean`, ms(r.listToday), `bare SQL ${ms(r.bare.list_day)} + round trip = ${ms(floor)}`, ratio(r.listToday, floor), '<= 2x', typeof floor === 'number' && typeof r.listToday === 'number' ? r.listToday <= 2 * floor : null);
}
for (const [what, key] of [['task search', 'searchTasks'], ['note search', 'searchNotes']]) {
  const x = quick ? heavy[key] : huge[key];
  row(`${quick ? '20k' : '100k'}/50k: ${what} from the page, p50 of ${x?.calls ?? '-'}`, ms(x?.p50), `slowest ${ms(x?.slowest)}`, '', '<= 50 ms', le(x?.p50, 50));
}
if (huge.reorder) {
  row('100k: 200-task reorder from the page, median', ms(huge.reorder.median), `bare SQL ${ms(huge.bare.reorder_200)}`, ratio(huge.reorder.median, huge.bare.reorder_200), '<= 20 ms', le(huge.reorder.median, 20));
  row('100k: 200-task reorder from the page, slowest of 21', ms(huge.reorder.slowest));
}
for (const name of names) if (huge.first?.[name]) row(`100k/50k: ${name} painted after navigation, first visit`, ms(paintMs(huge.first[name])));

const widths = [0, 1, 2, 3, 4, 5].map((i) => Math.max(...rows.map((r) => String(r[i]).length)));
console.log('\nquillo beside the floor (a minimal WebKitGTK program showing 200 rows, the app\'s drawing policy, two more views hidden)');
console.log(['figure', 'value', 'against', 'ratio', 'target', ''].map((c, i) => c.padEnd(widths[i])).join('  ').trimEnd());
for (const r of rows) console.log(r.map((c, i) => String(c).padEnd(widths[i])).join('  ').trimEnd());
