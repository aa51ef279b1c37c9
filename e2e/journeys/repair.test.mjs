// A damaged data file of a heavy user: its rebuild cut short by a quit (SIGTERM) while it reads
// the damaged file, then by a kill while it writes the new one, each time leaving "db.sqlite" the
// damaged file it was; then a start that finishes the rebuild, shows the "repairing" state in the
// main window and a small window with the progress, and tells what came back.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, readdirSync, readFileSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';

import { digest, heavyUserSql, startAlone, windowShown } from '../lib/alone.mjs';
import { appEnv, artifacts, dataDir, launch } from '../lib/app.mjs';
import { until } from '../lib/wait.mjs';

const TASKS = 120000;
const file = join(dataDir, 'db.sqlite');
const sqlite = (query) => execFileSync('sqlite3', ['-batch', '-noheader', file, query], { encoding: 'utf8' }).trim();

let app;
const running = [];
after(async () => {
  await app?.close().catch(() => {});
  for (const child of running) child.kill('SIGKILL');
});

function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z');
  } catch {
    return true;
  }
}

/** The whole screen (the app's windows and its own small ones) into the artifacts. */
async function screen(name) {
  const shot = await app.ok('capture_screen', {});
  mkdirSync(artifacts, { recursive: true });
  const path = join(artifacts, `${name}.png`);
  writeFileSync(path, Buffer.from(shot.data, 'base64'));
  console.log(`repair journey: the screen, ${path}`);
}

/** The biggest file of the rebuild under way whose name ends so, or 0. */
function partialBytes(suffix) {
  let biggest = 0;
  for (const name of readdirSync(dataDir)) {
    if (!name.startsWith('db.sqlite.recovering') || !name.endsWith(suffix)) continue;
    try {
      biggest = Math.max(biggest, statSync(join(dataDir, name)).size);
    } catch {
      // gone meanwhile
    }
  }
  return biggest;
}

test('a repair cut short by a quit and by a kill leaves the damaged file in place, and the next start finishes it', async () => {
  // The schema, from a first start and a normal quit.
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  const inbox = (await app.ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
  const pid = app.pid();
  process.kill(pid, 'SIGTERM');
  await until('the first start to end', () => ended(pid), 30000);
  await app.driver.stop();
  app = undefined;

  // A heavy user's tasks, then three pages of noise in the middle of the file.
  sqlite(heavyUserSql(inbox.id, TASKS));
  const size = statSync(file).size;
  const fd = openSync(file, 'r+');
  const noise = Buffer.alloc(3 * 4096);
  for (let i = 0; i < noise.length; i++) noise[i] = (i * 7919 + 13) % 251;
  writeSync(fd, noise, 0, noise.length, Math.floor(size / 2 / 4096) * 4096);
  closeSync(fd);
  const damaged = await digest(file);
  console.log(`repair journey: ${TASKS} tasks, ${Math.round(size / 1e6)} MB`);

  // A quit while the damaged file is read.
  const first = startAlone();
  running.push(first.child);
  await until('the rebuild to read the damaged file', () => partialBytes('.sql') > 0, 120000);
  first.child.kill('SIGTERM');
  await first.exited;
  assert.equal(await digest(file), damaged, 'after the quit, db.sqlite is the damaged file as it was');
  assert.ok(!readdirSync(dataDir).includes('db.sqlite.rebuilt'));

  // A kill while the new file is written.
  const second = startAlone();
  running.push(second.child);
  await until('the rebuild to write the new file', () => partialBytes('') > 0, 120000);
  second.child.kill('SIGKILL');
  await second.exited;
  assert.equal(await digest(file), damaged, 'after the kill, db.sqlite is the damaged file as it was');

  // The next start: the main window says it is repairing, the small window shows the progress,
  // then the dialog tells what came back.
  const began = Date.now();
  app = await launch({ keepLog: true });
  await app.session.waitForElement('[data-testid=database-repairing]');
  await until('the repair window', () => windowShown('Quillo is repairing its data file'), 60000);
  await screen('repair-in-progress');
  await until('the main page to load again after the repair', async () => {
    try {
      return (await app.session.execute('return document.querySelector("[data-testid=database-repairing]") === null && !!document.querySelector("[data-testid=app-root]")'));
    } catch {
      return false;
    }
  }, 180000);
  const seconds = (Date.now() - began) / 1000;
  await until('the repair dialog', () => windowShown('Quillo repaired its data file'), 30000);
  await screen('repair-dialog');
  const told = app.log().split('\n').find((l) => l.includes('the damaged database file was rebuilt')) ?? '';
  console.log(`repair journey: the dialog says: ${told}`);
  for (const piece of ['An earlier repair was cut short', `The damaged file is kept as: ${join(dataDir, 'db.sqlite.damaged-')}`])
    assert.ok(told.includes(piece), `${piece} in ${told}`);
  const tasks = Number(sqlite("SELECT COUNT(*) FROM tasks WHERE title LIKE 'Heavy %'"));
  console.log(`repair journey: ${tasks} of ${TASKS} tasks back, ${seconds.toFixed(1)} s from the start`);
  assert.ok(tasks > TASKS * 0.9, `${tasks} of ${TASKS} tasks came back`);
  if (tasks < TASKS) assert.ok(told.includes(`Tasks: ${tasks} of ${TASKS} came back`) || told.includes(`Tasks: ${tasks} came back (`), told);
  else assert.ok(told.includes('Nothing is missing'), told);
  assert.equal(sqlite('PRAGMA quick_check'), 'ok');
  const aside = readdirSync(dataDir).filter((f) => /^db\.sqlite\.damaged-\d{8}T\d{6}Z$/.test(f));
  assert.equal(aside.length, 1, readdirSync(dataDir).join(', '));
  assert.equal(await digest(join(dataDir, aside[0])), damaged, 'the damaged file is kept as it was');
  assert.deepEqual(readdirSync(dataDir).filter((f) => f.startsWith('db.sqlite.recovering') || f === 'db.sqlite.rebuilt'), []);
  // The screens read the rebuilt file.
  const listed = await app.ok('list_tasks_page', { filter: { project_id: inbox.id }, offset: 0, limit: 5 });
  assert.equal(listed.length, 5);
});
