// Starts the real binary, connects WebKitWebDriver to it and offers the page's bridge to the journeys.
// Each journey file runs in a process of its own and gets folders of its own (home, data, config,
// cache), kept across the restarts within the file, so no journey sees another's data.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, closeSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { appStart } from './days.mjs';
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
  QUILLO_AUTOMATION_NOW: String(appStart),
};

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

// The app's inspector server, which the driver talks to, listens on a port of our choosing. Left to
// the driver, the port is one the system handed out and took back a moment before the app binds
// it: with files starting side by side another may bind it meanwhile, the app then listens
// nowhere and the driver drives the other file's app. Ports below the range the system hands out
// are not taken that way, and the driver is only started once the app itself listens.
const inspectorPorts = (() => {
  const [low, high] = readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
  if (low - 1 - 10000 >= 1024) return [low - 10000, low - 1];
  if (high + 10000 <= 65535) return [high + 1, high + 10000];
  return [1024, 65535];
})();

/** The inode of the socket listening on 127.0.0.1:`port`, or null. */
function listenerOn(port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  for (const line of readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f[1] === local && f[3] === '0A') return f[9];
  }
  return null;
}

function holdsSocket(pid, inode) {
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`) === `socket:[${inode}]`;
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

let starts = 0;

/**
 * Starts the binary with --automation and its inspector server on a free port; answers the
 * process and the port once the app itself listens there.
 */
async function startListening(env, log, keepLog) {
  for (let attempt = 0; attempt < 5; attempt++) {
    const [first, last] = inspectorPorts;
    const port = first + Math.floor(Math.random() * (last - first + 1));
    if (listenerOn(port) !== null) continue;
    // The app's output goes to a file of this start as well, which e2e/run prints when the file
    // fails: an app that ended under a journey says why there (and how it ended).
    const file = join(folders.root, `app-${++starts}.log`);
    // Each start runs in a folder of its own, where the kernel's relative core pattern puts the
    // core of the app or of a web process that crashed (e2e/run prints their backtraces).
    const cwd = join(folders.root, 'cores', `start-${starts}`);
    mkdirSync(cwd, { recursive: true });
    const fd = openSync(file, 'a');
    let proc;
    try {
      const out = log ? 'inherit' : keepLog ? 'pipe' : fd;
      proc = spawn(binary, ['--automation'], { cwd, env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` }, stdio: ['ignore', out, out] });
    } finally {
      closeSync(fd);
    }
    proc.log = '';
    const keep = (d) => {
      proc.log += d;
      appendFileSync(file, d);
    };
    proc.stdout?.on('data', keep);
    proc.stderr?.on('data', keep);
    proc.logFile = file;
    proc.on('exit', (code, signal) => appendFileSync(file, `\n[e2e: the app ended: ${signal ?? `exit code ${code}`}]\n`));
    const end = Date.now() + 60000;
    for (;;) {
      if (proc.exitCode !== null || proc.signalCode !== null) {
        throw new Error(`the app ended before it listened for the driver (${proc.exitCode ?? proc.signalCode})`);
      }
      const inode = listenerOn(port);
      if (inode !== null) {
        if (holdsSocket(proc.pid, inode)) return { proc, port };
        break; // another process took the port first: this app listens nowhere
      }
      if (Date.now() > end) {
        proc.kill('SIGKILL');
        throw new Error('the app did not listen for the driver within 60 s');
      }
      await new Promise((r) => setTimeout(r, 25));
    }
    proc.kill('SIGKILL');
    await processGone(proc.pid, 30000);
  }
  throw new Error('no free port for the app to listen for the driver on');
}

/**
 * Starts the app; `env` replaces the journey file's own environment (folders included). With
 * `keepLog` the app's log is kept for `log()`.
 */
export async function launch({ env = appEnv, keepLog = false } = {}) {
  await busNameFree(env, 30000);
  const log = process.env.E2E_DRIVER_LOG === '1';
  const app = await startListening(env, log, keepLog);
  let driver;
  let session;
  try {
    driver = await Driver.start({ env, log, args: [`--target=127.0.0.1:${app.port}`] });
    session = await driver.newSession({});
  } catch (e) {
    app.proc.kill('SIGKILL');
    await driver?.stop();
    throw e;
  }
  await session.setTimeouts({ script: 20000 });
  const pid = app.proc.pid;
  return {
    driver,
    session,
    pid: () => pid,
    log: () => app.proc.log,
    // A new session with the same app and driver: the driver ends its session when the page's web
    // process ends ("session deleted because of page crash or hang"), while the app loads the page
    // again.
    async reconnect() {
      // The driver may not have noticed yet: the old session is ended first.
      await session.delete().catch(() => {});
      session = await driver.newSession({});
      await session.setTimeouts({ script: 20000 });
      this.session = session;
    },
    async close() {
      try {
        await session.delete();
      } finally {
        // A session's end kills the app outright, as the driver does with an app it started. The
        // next start of the file must find the app gone: one still ending owns the bus name yet,
        // and the new one would only hand over to it and end.
        try {
          appendFileSync(app.proc.logFile, '\n[e2e: the journey ends the app]\n');
          app.proc.kill('SIGKILL');
          await processGone(pid, 30000);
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
    // A round trip through the back end from the current page, then two drawn frames (none in a
    // hidden window, which draws none): whatever the page asked for before has been answered and
    // drawn by then. The sign for checks that something did not happen, instead of a guessed wait.
    async settle() {
      const r = await session.executeAsync(
        `const done = arguments[0];
         const drawn = () => (document.visibilityState === 'hidden' ? done(true) : requestAnimationFrame(() => requestAnimationFrame(() => done(true))));
         window.__QUILLO_IPC__.invoke('get_settings', {}).then(drawn, (e) => done(String(e)));`,
      );
      assert.equal(r, true, `the round trip of the settle: ${r}`);
    },
    // A minute of the running Jolt passes at once: under --automation the app takes SIGUSR2 for
    // it. Its ticks come as "timer:tick" events, one a second of it.
    skipTimerMinute() {
      process.kill(pid, 'SIGUSR2');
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

/**
 * A journey file's end: its clean-up, then the app closed and what follows it (servers, fakes), each
 * whatever the one before met, so a page that has gone fails the file at once.
 */
export async function closeAfter(app, cleanUp, then = async () => {}) {
  try {
    await cleanUp();
  } finally {
    try {
      await app?.close();
    } finally {
      await then();
    }
  }
}
