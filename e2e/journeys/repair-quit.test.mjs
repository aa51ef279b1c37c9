// Runs under a window manager (its repair window is closed as a user closes it): a quit during a
// start-up repair ends the app within moments on every path, a quit signal (SIGTERM, SIGINT,
// SIGHUP) or the repair's window closed, while our reader reads a file whose first page is lost,
// while the new file is checked, and while sqlite3 writes the rebuild of a file damaged in the
// middle or the new file is checked. Each time db.sqlite is left the damaged file (never a half one), and the next start
// repairs it and tells what came back.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, readdirSync, statSync, writeSync } from 'node:fs';
import { join } from 'node:path';

import { digest, heavyUserSql, startAlone, windowShown } from '../lib/alone.mjs';
import { appEnv, dataDir, launch } from '../lib/app.mjs';
import { until } from '../lib/wait.mjs';

const TASKS = 20000;
const NOTES = 10000;
// Far above what a stopped repair takes (moments, under the sanitizers on a loaded machine), far
// below what the repairs here take to run to their end.
const ENDS_WITHIN_MS = 8000;
const REPAIR_WINDOW = 'Quillo is repairing its data file';
const file = join(dataDir, 'db.sqlite');
const sqlite = (query) =>
  execFileSync('sqlite3', ['-batch', '-noheader', '-cmd', '.timeout 20000', file, query], { encoding: 'utf8' }).trim();
/** Whether SQLite's quick check passes the file (it fails with an error on some damage). */
function whole() {
  try {
    return sqlite('PRAGMA quick_check') === 'ok';
  } catch {
    return false;
  }
}

let app;
const running = [];
after(async () => {
  await app?.close().catch(() => {});
  for (const child of running) child.kill('SIGKILL');
});

/** The rebuild's files beside db.sqlite, and damaged files kept aside. */
const leftOver = () => readdirSync(dataDir).filter((f) => f.startsWith('db.sqlite.recovering') || f === 'db.sqlite.rebuilt' || f.startsWith('db.sqlite.damaged-'));

/** Noise over a range of the file. */
function spoil(from, length) {
  const fd = openSync(file, 'r+');
  const noise = Buffer.alloc(length);
  for (let i = 0; i < noise.length; i++) noise[i] = (i * 7919 + 13) % 251;
  writeSync(fd, noise, 0, noise.length, from);
  closeSync(fd);
}

let inbox;
before(async () => {
  // The schema, from a first start and a normal quit; then a heavy user's rows.
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  inbox = (await app.ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
  await app.close();
  app = undefined;
  sqlite(heavyUserSql(inbox.id, TASKS, NOTES));
  console.log(`repair quit journey: ${TASKS} tasks and ${NOTES} notes, ${Math.round(statSync(file).size / 1e6)} MB`);
});

/** Starts the app on the damaged file, quits it with `quit` once its log shows `step`; answers how long it took to end. */
async function quitDuring(step, quit, what) {
  const run = startAlone();
  running.push(run.child);
  await until(`the repair to reach "${step}"`, () => run.log().includes(step), 180000);
  const quitAt = await quit(run);
  const { code, signal } = await run.exited;
  const ms = run.endedAt() - quitAt;
  console.log(`repair quit journey: ${what}: the app ended ${ms} ms after the quit`);
  assert.equal(signal, null, run.log());
  assert.equal(code, 0, run.log());
  assert.ok(ms < ENDS_WITHIN_MS, `${what}: ended ${ms} ms after the quit`);
  assert.match(run.log(), /the rebuild was stopped by the quit; the damaged file stays as it was/);
  assert.doesNotMatch(run.log(), /the damaged database file was rebuilt/);
  return run;
}

const signal = (name) => (run) => {
  const at = Date.now();
  run.child.kill(name);
  return at;
};

test('a quit while a file whose first page is lost is repaired at the start ends the app at once, and the next start repairs it', async () => {
  spoil(100, 4096 - 100);
  const damaged = await digest(file);

  const cases = [
    { what: 'SIGTERM while our reader reads the pages', step: "the repair reads rows off the damaged file's pages", quit: signal('SIGTERM') },
    { what: 'SIGINT while the new file is checked', step: 'the repair checks the new file', quit: signal('SIGINT') },
    {
      what: 'the repair window closed',
      step: "the repair reads rows off the damaged file's pages",
      quit: async () => {
        await until('the repair window', () => windowShown(REPAIR_WINDOW), 60000);
        const at = Date.now();
        execFileSync('wmctrl', ['-c', REPAIR_WINDOW], { env: appEnv });
        return at;
      },
    },
  ];
  for (const c of cases) {
    const run = await quitDuring(c.step, c.quit, c.what);
    assert.match(run.log(), /the start ended on a quit signal/);
    assert.doesNotMatch(run.log(), /fatal start-up error/);
    assert.equal(await digest(file), damaged, `${c.what}: db.sqlite is the damaged file as it was`);
    assert.deepEqual(leftOver(), [], c.what);
  }

  app = await launch({ keepLog: true });
  await until('the repair to be told', () => app.log().includes('the damaged database file was rebuilt'), 300000);
  const told = app.log().split('\n').find((l) => l.includes('the damaged database file was rebuilt'));
  // Every row came back, and the tables that were empty are not said to be missing.
  assert.ok(told.includes('Nothing is missing'), told);
  assert.ok(!told.includes('may be missing'), told);
  assert.equal(sqlite("SELECT COUNT(*) FROM tasks WHERE title LIKE 'Heavy %'"), String(TASKS));
  assert.equal(sqlite("SELECT COUNT(*) FROM notes WHERE title LIKE 'Note %'"), String(NOTES));
  await app.close();
  app = undefined;
});

test('a quit signal while a file damaged in the middle is repaired over the running app ends it at once, and the next start repairs it', async () => {
  for (const f of readdirSync(dataDir)) if (f.startsWith('db.sqlite.damaged-')) execFileSync('rm', ['-f', join(dataDir, f)]);
  spoil(Math.floor(statSync(file).size / 2 / 4096) * 4096, 3 * 4096);
  const cases = [
    { what: 'SIGHUP while sqlite3 writes the new file', step: 'the repair writes what was read into the new file', quit: signal('SIGHUP') },
    { what: 'SIGTERM while the new file is checked', step: 'the repair checks the new file', quit: signal('SIGTERM') },
  ];
  for (const c of cases) {
    await quitDuring(c.step, c.quit, c.what);
    assert.deepEqual(leftOver(), [], c.what);
    assert.ok(!whole(), `${c.what}: db.sqlite is still the damaged file`);
  }

  app = await launch({ keepLog: true });
  await until('the repair to be told', () => app.log().includes('the damaged database file was rebuilt'), 300000);
  assert.ok(whole());
  assert.ok(Number(sqlite("SELECT COUNT(*) FROM tasks WHERE title LIKE 'Heavy %'")) > TASKS * 0.9);
});
