// Starts the real binary under WebKitWebDriver and offers the page's bridge to the journeys.
// Each journey file runs in a process of its own and gets folders of its own (home, data, config,
// cache), kept across the restarts within the file, so no journey sees another's data.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Driver } from './webdriver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..');
export const binary = resolve(process.env.QUILLO_BIN ?? join(repoRoot, 'build', 'release', 'quillo'));
export const artifacts = join(repoRoot, 'e2e', 'artifacts');

/** The folders of this journey file's app: HOME and the XDG data, config, cache and runtime folders. */
export const folders = (() => {
  const root = mkdtempSync(join(process.env.QUILLO_E2E_TMP ?? tmpdir(), 'journey-'));
  const f = {
    root,
    home: join(root, 'home'),
    data: join(root, 'data'),
    config: join(root, 'config'),
    cache: join(root, 'cache'),
    runtime: join(root, 'runtime'),
  };
  for (const dir of [f.home, f.data, f.config, f.cache]) mkdirSync(dir, { recursive: true });
  mkdirSync(f.runtime, { recursive: true, mode: 0o700 });
  return f;
})();
const APP_ID = 'co.vem.corvel';
export const dataDir = join(folders.data, APP_ID);

/** The environment the app runs in: this file's folders over the runner's own. */
export const appEnv = {
  ...process.env,
  HOME: folders.home,
  XDG_DATA_HOME: folders.data,
  XDG_CONFIG_HOME: folders.config,
  XDG_CACHE_HOME: folders.cache,
  XDG_RUNTIME_DIR: folders.runtime,
};

/** The app's process: the driver's child that runs the binary. */
function appPid(driverPid) {
  const children = readFileSync(`/proc/${driverPid}/task/${driverPid}/children`, 'utf8').trim().split(/\s+/);
  for (const pid of children.filter(Boolean)) {
    try {
      if (realpathSync(`/proc/${pid}/exe`) === realpathSync(binary)) return Number(pid);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error('the app process was not found under the driver');
}

/** Waits until process `pid` has ended (a zombie has ended too). */
async function processGone(pid, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    let state;
    try {
      state = readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '')[0];
    } catch {
      return;
    }
    if (state === 'Z' || state === 'X') return;
    if (Date.now() > end) throw new Error(`the app (pid ${pid}) did not quit after its session ended`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Waits until no process owns the app's name on this file's session bus. An app that has ended
 * can keep it a moment longer (its leader is a zombie while a thread still finishes a write), and
 * a start meanwhile only hands over to it and ends, leaving the driver waiting for a window.
 */
async function busNameFree(env, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    let owned = false;
    try {
      const out = execFileSync(
        'dbus-send',
        ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', `string:${APP_ID}`],
        { encoding: 'utf8', env, stdio: ['ignore', 'pipe', 'ignore'] },
      );
      owned = /boolean true/.test(out);
    } catch {
      return; // no session bus: nothing to hand over to
    }
    if (!owned) return;
    if (Date.now() > end) throw new Error(`another instance still owns ${APP_ID} on the session bus`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Starts the app; `env` replaces the journey file's own environment (folders included). */
export async function launch({ env = appEnv } = {}) {
  await busNameFree(env, 30000);
  const driver = await Driver.start({ env });
  let session;
  try {
    session = await driver.newSession({
      'webkitgtk:browserOptions': { binary, args: ['--automation'] },
    });
  } catch (e) {
    await driver.stop();
    throw e;
  }
  await session.setTimeouts({ script: 20000 });
  return {
    driver,
    session,
    pid: () => appPid(driver.proc.pid),
    async close() {
      let pid = null;
      try {
        pid = appPid(driver.proc.pid);
      } catch {
        // already gone
      }
      try {
        await session.delete();
      } catch (e) {
        // The driver closes the windows one by one, in an order of its own: the hidden ones only
        // hide, and once it reaches the main one the app quits, so a window still on its list
        // may be gone. The session is over either way.
        if (e.error !== 'no such window') throw e;
      } finally {
        // The next start of the file must find the app gone: one still quitting owns the bus name
        // yet, and the new one would only hand over to it and end.
        try {
          if (pid !== null) await processGone(pid, 30000);
        } finally {
          await driver.stop();
        }
      }
    },
    // Calls a command through the page's bridge; answers {ok: value} or {err: record-or-text}.
    invoke(cmd, args) {
      return session.executeAsync(
        `const [cmd, args, done] = arguments;
         window.__QUILLO_IPC__.invoke(cmd, args).then((ok) => done({ ok }), (err) => done({ err }));`,
        cmd,
        args ?? {},
      );
    },
    // The success value of a command; a failure fails the journey with the command's error.
    async ok(cmd, args) {
      const r = await this.invoke(cmd, args);
      assert.ok('ok' in r, `${cmd}: ${JSON.stringify(r.err)}`);
      return r.ok;
    },
    // Runs `fn` with the session switched to the page of window `label`, then switches back.
    // Hidden windows' pages load a moment after the main window's: their page is waited for.
    async inWindow(label, fn, { timeoutMs = 15000 } = {}) {
      const current = await session.cmd('GET', '/window');
      const end = Date.now() + timeoutMs;
      for (;;) {
        for (const handle of await session.windowHandles()) {
          await session.cmd('POST', '/window', { handle });
          const url = await session.url();
          if (url.startsWith('quillo:') && new URL(url).searchParams.get('w') === label) {
            try {
              return await fn();
            } finally {
              await session.cmd('POST', '/window', { handle: current });
            }
          }
        }
        await session.cmd('POST', '/window', { handle: current });
        if (Date.now() > end) throw new Error(`no page for window ${label}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    // Records what the current page hears of an app event from now on; answers a reader of the
    // payloads so far, in order.
    async hear(event) {
      const key = `__heard_${event.replace(/\W/g, '_')}`;
      await session.execute(
        `const [key, event] = arguments;
         window[key] = [];
         window.__QUILLO_IPC__.listen(event, (e) => window[key].push(e.payload));`,
        key,
        event,
      );
      return () => session.execute('return window[arguments[0]].slice();', key);
    },
    async screenshot(name) {
      // Two animation frames: the page has painted what it mounted. Without compositing (no GPU
      // here) the driver's capture waits for the next drawn frame, which a still page never
      // draws: a speck changes every frame until the capture is taken.
      await session.executeAsync(
        `const done = arguments[0];
         const speck = document.createElement('div');
         speck.setAttribute('aria-hidden', 'true');
         speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01';
         document.body.appendChild(speck);
         let n = 0;
         const tick = () => {
           if (!speck.isConnected) return;
           speck.style.opacity = n++ % 2 ? '0.01' : '0.02';
           requestAnimationFrame(tick);
         };
         window.__screenshotSpeck = speck;
         requestAnimationFrame(() => requestAnimationFrame(() => { tick(); done(); }));`,
      );
      mkdirSync(artifacts, { recursive: true });
      const file = join(artifacts, `${name}.png`);
      try {
        writeFileSync(file, await session.screenshot());
      } finally {
        await session.execute('window.__screenshotSpeck?.remove();');
      }
      return file;
    },
  };
}
