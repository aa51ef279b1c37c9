// Probes run in the app's page through the driver: its own marks, a screen painted after a
// navigation, the gaps between frames, where an element shows, and the driver's keys and pointer.
import { setTimeout as sleep } from 'node:timers/promises';

/** Epoch ms of the newest mark of that name after `after` (epoch ms), waiting for it. */
export async function markAfter(session, name, after, timeoutMs = 120000) {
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

// A screen counts as painted on the first frame after its main content is in the page: rows
// where it has a list (whether all of them or a window of them are mounted), its empty state
// where the data has none, else any text in the screen other than "Loading…". Only the new
// screen may be in the page. Empty states count only where the data is empty (`allowEmpty`).
const generic = { generic: true };
export const SCREENS = [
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
export const TABS = [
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
export async function paintAfter(session, marker, action, timeoutMs = 60000, calmFirst = true) {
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

export function screenMarker(screen, allowEmpty) {
  return { root: `[data-screen=${screen.kind}]`, rows: screen.rows, empty: allowEmpty ? screen.empty : undefined, generic: !!screen.generic, only: true };
}

export const showScreen = (session, screen, allowEmpty) => paintAfter(session, screenMarker(screen, allowEmpty), { nav: screen.kind });
/** The screen opened at once, busy page or not: a person's click does not wait for it to settle. */
export const visitNow = (session, screen, allowEmpty) => paintAfter(session, screenMarker(screen, allowEmpty), { nav: screen.kind }, 60000, false);
export const screenOf = (kind) => SCREENS.find((s) => s.kind === kind);

/** The project `projectId` shown on its board. */
export const projectMarker = (projectId) => ({ root: `[data-screen=project][data-project-id="${projectId}"] [data-tab=board]`, rows: '[data-testid=board-card]', only: true });

export const showProject = (session, projectId) => paintAfter(session, projectMarker(projectId), { nav: `project/${projectId}` });

/** Shows the screen of that kind unless it is the one shown. */
export async function onScreen(session, kind) {
  if (!(await session.execute(`return !!document.querySelector(arguments[0]);`, `[data-screen=${kind}]`))) await showScreen(session, screenOf(kind), false);
}

export const showTab = (session, t) => paintAfter(session, { root: `[data-screen=project] [data-tab=${t.tab}]`, rows: t.rows, only: true }, { tab: t.label });

/** Starts watching the gaps between frames; `stopFrameGaps` answers the longest. */
export function startFrameGaps(session, extra = '') {
  return session.execute(
    `window.__gaps = { worst: 0, run: true };
     let last = performance.now();
     const tick = () => { const now = performance.now(); window.__gaps.worst = Math.max(window.__gaps.worst, now - last); last = now;
       if (window.__gaps.run) requestAnimationFrame(tick); };
     requestAnimationFrame(tick);
     ${extra}`,
  );
}

export const stopFrameGaps = (session) => session.execute('window.__gaps.run = false; return window.__gaps.worst;');

/** The centre of the first element `css` names, in the viewport, or null. */
export const centreOf = (session, css) =>
  session.execute(
    `const e = document.querySelector(arguments[0]);
     if (!e) return null;
     const r = e.getBoundingClientRect();
     return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
    css,
  );

// The part of an element inside the window, or null when none shows there or its centre is
// covered by another (the footer over a list's last rows); in the page's scripts.
export const IN_VIEW_JS = `
  const inView = (e) => {
    const r = e.getBoundingClientRect();
    const left = Math.max(0, r.left), top = Math.max(0, r.top);
    const right = Math.min(innerWidth, r.right), bottom = Math.min(innerHeight, r.bottom);
    if (right - left < 2 || bottom - top < 2) return null;
    const hit = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
    return hit && (hit === e || e.contains(hit)) ? { left, top, right, bottom } : null;
  };`;

/** The centre of the part in the window of the first element `css` names (with the text `text`, when given) that shows there. */
export const shownCentre = (session, css, text = null) =>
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

/** Presses keys through the driver (WebDriver key values: "\uE009" Control, "\uE010" End, "\uE00C" Escape). */
export async function press(session, ...keys) {
  const actions = [];
  for (const k of keys) actions.push({ type: 'keyDown', value: k });
  for (const k of [...keys].reverse()) actions.push({ type: 'keyUp', value: k });
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

/** Moves the driver's pointer onto the first shown element `css` names and lets it rest there. */
export async function pointerRest(session, css, restMs = 250) {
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
export async function pointerClick(session, css, text = null) {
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
export const waitFor = (session, js, timeoutMs = 20000) =>
  session.executeAsync(
    `const [timeoutMs, done] = arguments;
     const test = () => { ${js} };
     const end = performance.now() + timeoutMs;
     const look = () => (test() ? done(true) : performance.now() > end ? done(false) : setTimeout(look, 20));
     look();`,
    timeoutMs,
  );


/** Every screen and project tab by the name the figures give it, in the table's order. */
export const SCREEN_NAMES = [...SCREENS.map((s) => s.kind), 'project', ...TABS.map((t) => `project:${t.tab}`)];
