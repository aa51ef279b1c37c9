// The app killed outright (kill -9) while the page writes as fast as it can, several times over:
// afterwards the database passes SQLite's integrity check, every write the page saw acknowledged
// is there, and the Jolt that was running runs again after the restart. Quit normally (the
// window closed, SIGTERM) or within a minute while it runs, "db.sqlite" alone holds every write: a user
// who copies or backs up that one file has everything. Its web processes end with it, even one
// that is stopped.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { dataDir, launch } from '../lib/app.mjs';
import { until } from '../lib/wait.mjs';

const KILLS = 4;
const WRITERS = 8;

let app;
after(async () => {
  await app?.close().catch(() => {});
});

const ok = (cmd, args) => app.ok(cmd, args);

const sql = (query, file = join(dataDir, 'db.sqlite')) =>
  execFileSync('sqlite3', ['-batch', '-noheader', file, query], { encoding: 'utf8' }).trim();

const scratch = mkdtempSync(join(tmpdir(), 'quillo-crash-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

/** "db.sqlite" copied alone, without its log, and asked how many of `ids` it holds. */
let copies = 0;
function idsInFileAlone(ids) {
  const copy = join(scratch, `alone-${++copies}.sqlite`);
  copyFileSync(join(dataDir, 'db.sqlite'), copy);
  try {
    return Number(sql(`SELECT COUNT(*) FROM tasks WHERE id IN (${ids.map((id) => `'${id}'`).join(',')})`, copy));
  } catch {
    return 0; // not even the table is there
  }
}

/** The process has ended (a zombie not yet reaped by the driver counts as ended). */
function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z');
  } catch {
    return true;
  }
}
const waitForEnd = (pid) => until('the app to end', () => ended(pid), 20000);

async function createTasks(title, count) {
  const inbox = (await ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
  const ids = [];
  for (let i = 0; i < count; i++) ids.push((await ok('create_task', { input: { project_id: inbox.id, title: `${title} ${i}` } })).id);
  return ids;
}

const logBytes = () => (existsSync(join(dataDir, 'db.sqlite-wal')) ? statSync(join(dataDir, 'db.sqlite-wal')).size : 0);

async function start() {
  // One app at a time: a second launch would only hand over to the first.
  if (app) await app.close();
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
}

test('kill -9 under write load loses no acknowledged write, and the running Jolt comes back', async () => {
  const began = Date.now();
  await start();
  const inbox = (await ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
  const jolt = await ok('create_task', { input: { project_id: inbox.id, title: 'Through the crashes', estimated_minutes: 90 } });
  await ok('start_blitz', { taskId: jolt.id, mode: 'count_up' });

  let acknowledged = 0;
  for (let round = 0; round < KILLS; round++) {
    if (round > 0) {
      await start();
      const session = await ok('get_current_session');
      assert.equal(session?.task_id, jolt.id, `the Jolt after kill ${round}`);
    }
    // Writers in the page, each creating tasks one after another as fast as the app answers.
    await app.session.execute(
      `const [round, project, writers] = arguments;
       window.__acked = [];
       for (let w = 0; w < writers; w++) {
         (async () => {
           for (let n = 0; ; n++) {
             const t = await window.__QUILLO_IPC__.invoke('create_task', { input: { project_id: project, title: 'crash ' + round + ' ' + w + ' ' + n } });
             window.__acked.push(t.id);
           }
         })().catch(() => {});
       }`,
      round,
      inbox.id,
      WRITERS,
    );
    // Let the load run (a few more writes answered each round, so each kill comes at another
    // point), then kill in the middle of it; what the page had seen answered by then must survive.
    await until(`writes answered before kill ${round + 1}`, async () =>
      (await app.session.execute('return window.__acked.length')) >= 40 + 25 * round, 60000);
    const acked = await app.session.execute('return window.__acked.slice()');
    const pid = app.pid();
    process.kill(pid, 'SIGKILL');
    await app.driver.stop();
    app = undefined;
    assert.ok(acked.length > 0, `writes acknowledged before kill ${round + 1}`);

    // The killed app is gone before its file is read.
    await waitForEnd(pid);
    assert.equal(sql('PRAGMA integrity_check'), 'ok', `after kill ${round + 1}`);
    const present = Number(sql(`SELECT COUNT(*) FROM tasks WHERE id IN (${acked.map((id) => `'${id}'`).join(',')})`));
    assert.equal(present, acked.length, `acknowledged writes present after kill ${round + 1}`);
    acknowledged += acked.length;
  }

  await start();
  const session = await ok('get_current_session');
  assert.equal(session?.task_id, jolt.id);
  assert.equal(session.paused, false);
  console.log(
    `crash journey: ${KILLS} kills, ${acknowledged} acknowledged writes, 0 lost, in ${Math.round((Date.now() - began) / 1000)} s`,
  );
});

/** The web processes the app started (the page's; the network process is not ours to end). */
function webProcessesOf(pid) {
  return readdirSync('/proc')
    .filter((p) => /^\d+$/.test(p))
    .filter((p) => {
      try {
        const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
        return stat.includes('(WebKitWebProces)') && Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid;
      } catch {
        return false;
      }
    })
    .map(Number);
}

// A web process left to notice the app's end itself shuts its pages down first, and under load one
// was held there until the engine's exit watchdog aborted it. Stopped, it notices nothing: it ends
// only because the app's end ends it.
test('the web processes end with the app, even one that is stopped', async () => {
  await start();
  const pid = app.pid();
  const pages = webProcessesOf(pid);
  assert.ok(pages.length > 0, 'the app has a web process');
  for (const p of pages) process.kill(p, 'SIGSTOP');
  try {
    process.kill(pid, 'SIGKILL');
    await app.driver.stop();
    app = undefined;
    await waitForEnd(pid);
    await until('the stopped web processes to end with the app', () => pages.every(ended), 20000);
  } finally {
    for (const p of pages.filter((q) => !ended(q))) process.kill(p, 'SIGKILL');
  }
});

test('after the window is closed, db.sqlite alone holds every write', async () => {
  await start();
  const ids = await createTasks('closed window', 50);
  const pid = app.pid();
  // The main window closed, as its close button does (without a tray that quits). The driver's
  // own end of a session kills the app outright, so it is not used here.
  await app.session.cmd('DELETE', '/window').catch(() => {});
  await waitForEnd(pid);
  await app.driver.stop();
  app = undefined;
  assert.equal(idsInFileAlone(ids), 50);
  assert.equal(logBytes(), 0, 'the write log is folded in and emptied');
  assert.equal(sql('PRAGMA integrity_check'), 'ok');
});

test('after SIGTERM, db.sqlite alone holds every write', async () => {
  await start();
  const ids = await createTasks('terminated', 50);
  const pid = app.pid();
  process.kill(pid, 'SIGTERM');
  await waitForEnd(pid);
  await app.driver.stop();
  app = undefined;
  assert.equal(idsInFileAlone(ids), 50);
  assert.equal(logBytes(), 0, 'the write log is folded in and emptied');
});

test('while the app runs, with a Jolt writing every few seconds, db.sqlite alone is never a minute behind', async () => {
  await start();
  assert.ok((await ok('get_current_session'))?.task_id, 'the Jolt of the first test still runs');
  const ids = await createTasks('idle', 50);
  const wrote = Date.now();
  let present = idsInFileAlone(ids);
  while (present < 50 && Date.now() - wrote < 60000) {
    await sleep(1000);
    present = idsInFileAlone(ids);
  }
  assert.equal(present, 50, 'the file alone holds the writes a minute after the last one');
  await app.close();
  app = undefined;
});
