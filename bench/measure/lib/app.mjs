// The app under measure: its folders, its generated data, and its launches through
// WebKitWebDriver (as the journeys do) up to the start screen painted and Today shown.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { launch } from '../../../e2e/lib/app.mjs';
import { markAfter, screenOf, showScreen } from './page.mjs';
import { startedMs } from './proc.mjs';
import { benchBin, tmp } from './setup.mjs';

export { launch };

const two = (n) => String(n).padStart(2, '0');
const localToday = () => {
  const d = new Date();
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
};

export function freshFolders(label) {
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

const generated = new Map();

/**
 * Makes the folders of `label` the current ones, their data generated on first use in this run
 * (`count` tasks; none leaves the app to make its own empty database). Answers what `generate` does.
 */
export function dataset(label, count, notes = null) {
  const dataDir = freshFolders(label);
  if (!generated.has(label)) {
    if (count > 0) console.error(`measure: ${label}: generating...`);
    generated.set(label, count > 0 ? generate(dataDir, count, notes) : { bare: {}, reorderId: null, projectId: null });
  }
  return generated.get(label);
}

/** Opens the hidden windows' pages (where the driver reaches them) and waits for them. */
export async function loadAllWindows(app) {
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
export const skipTutorials = (session) =>
  session.execute(`localStorage.setItem('tutorial.seen.v1', JSON.stringify(Object.fromEntries(arguments[0].map((k) => [k, true]))));`, TUTORIALS);

/**
 * When the start screen was painted, in epoch ms: the page's own mark of it, or (should the page
 * no longer mark it) the first moment its project cards are seen, polled every frame.
 */
export async function startScreenPainted(session) {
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
export const documentHeld = (session) =>
  session.execute(`const n = performance.getEntriesByType('navigation')[0]; return n ? n.domContentLoadedEventStart : 0;`).then((t) => t > HELD_DOCUMENT_MS);

/** Launches on the current folders: start to the start screen painted, then Today shown. */
export async function startFigures(app, allowEmpty) {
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
export const RETAKES = 4;

/** A launch and its start figures, launched again while the driver held its first draw. */
export async function measuredLaunch(allowEmpty, retakes) {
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

