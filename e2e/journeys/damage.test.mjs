// Damage found while the app runs is told once, with a restart, and the next start repairs it; a
// file cut to a third of its length cannot be opened, yet is rebuilt from what can be read of it;
// a title with a byte that is not UTF-8 hides none of the tasks around it.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, openSync, readdirSync, readFileSync, rmSync, statSync, truncateSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';

import { appEnv, artifacts, dataDir, launch } from '../lib/app.mjs';
import { ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

const TASKS = 20000;
const file = join(dataDir, 'db.sqlite');
// The app may hold the file's lock for a moment: a read waits for it.
const sqlite = (query) =>
  execFileSync('sqlite3', ['-batch', '-noheader', '-cmd', '.timeout 20000', file, query], { encoding: 'utf8' }).trim();
const rebuilt = (log) => log.split('\n').find((l) => l.includes('the damaged database file was rebuilt')) ?? '';

/** The X ids of the app's windows with this exact title. */
function windowsTitled(title) {
  let tree = '';
  try {
    tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', env: appEnv, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return [];
  }
  return [...tree.matchAll(/^\s*(0x[0-9a-f]+) "([^"]*)"/gm)].filter((m) => m[2] === title).map((m) => m[1]);
}

/** The title of the window a window is transient for, or ''. */
function transientFor(id) {
  try {
    const said = execFileSync('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], { encoding: 'utf8', env: appEnv, stdio: ['ignore', 'pipe', 'ignore'] });
    const parent = said.match(/window id # (0x[0-9a-f]+)/)?.[1];
    if (!parent) return '';
    return execFileSync('xprop', ['-id', parent, 'WM_NAME'], { encoding: 'utf8', env: appEnv, stdio: ['ignore', 'pipe', 'ignore'] }).match(/"(.*)"/)?.[1] ?? '';
  } catch {
    return '';
  }
}

let app;
after(async () => {
  await app?.close().catch(() => {});
});

/** The app's first start (the schema and its Inbox), ended; answers the Inbox's id. */
async function firstStart() {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  const inbox = (await app.ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
  await app.close();
  app = undefined;
  return inbox.id;
}

/** `count` tasks written straight into the file, which alone holds them afterwards. */
function fill(projectId, count, from = 1) {
  sqlite(
    `WITH RECURSIVE n(i) AS (SELECT ${from} UNION ALL SELECT i + 1 FROM n WHERE i < ${from + count - 1})
     INSERT INTO tasks (id, project_id, title, notes, position, created_at)
     SELECT printf('0198%04x-%04x-7000-8000-%012x', i / 65536, i % 65536, i), '${projectId}', 'Kept ' || i,
            'notes of task ' || i || ' ' || hex(randomblob(200)), i, '2026-01-05T09:00:00+00:00' FROM n;
     PRAGMA wal_checkpoint(TRUNCATE);`,
  );
}

/** Noise over a page in the middle of the tasks' rows, as a failing disk leaves it. */
function damageTheTasks() {
  const leaves = sqlite("SELECT pageno FROM dbstat WHERE name = 'tasks' AND pagetype = 'leaf' ORDER BY pageno").split('\n');
  const page = Number(leaves[Math.floor(leaves.length / 2)]);
  const fd = openSync(file, 'r+');
  const noise = Buffer.alloc(4096);
  for (let i = 0; i < noise.length; i++) noise[i] = (i * 7919 + 13) % 251;
  writeSync(fd, noise, 0, noise.length, (page - 1) * 4096);
  closeSync(fd);
}

test('damage a statement meets while the app runs is told once with a restart, and the next start repairs it', async () => {
  const inbox = await firstStart();
  fill(inbox, TASKS);
  app = await launch({ keepLog: true });
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  damageTheTasks();

  // The whole project's list reads every row, the damaged pages among them.
  const listed = await app.invoke('list_tasks', { filter: { project_id: inbox } });
  assert.ok('err' in listed, 'the damaged rows cannot be read');
  await app.session.waitForElement('[data-testid=database-damaged]');
  const said = await app.session.execute('return document.querySelector("[data-testid=database-damaged]").textContent');
  assert.match(said, /Quillo found damage in its data file; it repairs it when you restart/);
  assert.match(said, /Restart/);
  console.log(`damage journey: the notice, ${await app.screenshot('damage-notice')}`);
  assert.ok(app.log().includes('a statement found the database file damaged; the next start repairs it'), app.log());
  assert.ok(existsSync(`${file}.needs-repair`), 'the next start is told to repair the file');

  // Told once: another failing read shows no second notice.
  await app.session.execute('document.querySelector("[data-testid=database-damaged] button")?.click();');
  await until('the notice to close', async () => (await app.session.execute('return !document.querySelector("[data-testid=database-damaged]")')));
  await app.invoke('list_tasks', { filter: { project_id: inbox } });
  await app.ok('list_projects', { includeArchived: false });
  assert.equal(await app.session.execute('return !!document.querySelector("[data-testid=database-damaged]")'), false);
  assert.equal(app.log().split('a statement found the database file damaged').length - 1, 1);
  await app.close();

  const began = Date.now();
  app = await launch({ keepLog: true });
  await until('the repair to be told', () => rebuilt(app.log()), 120000);
  const seconds = (Date.now() - began) / 1000;
  const told = rebuilt(app.log());
  const back = Number(sqlite("SELECT COUNT(*) FROM tasks WHERE title LIKE 'Kept %'"));
  console.log(`damage journey: ${back} of ${TASKS} tasks back after damage found while running, ${seconds.toFixed(1)} s; the dialog: ${told}`);
  assert.ok(back > TASKS * 0.9 && back < TASKS, `${back} of ${TASKS}`);
  assert.ok(told.includes(`Tasks: ${back} of ${TASKS} came back`), told);
  assert.equal(sqlite('PRAGMA quick_check'), 'ok');
  assert.ok(!existsSync(`${file}.needs-repair`));
  await app.close();
  app = undefined;
});

test('a file cut to a third of its length is rebuilt from what can be read of it', async () => {
  // A file as the app makes it (its schema on the first pages), not the rebuilt one above.
  for (const f of readdirSync(dataDir)) if (f.startsWith('db.sqlite')) rmSync(join(dataDir, f));
  const inbox = await firstStart();
  fill(inbox, 3000);
  const whole = statSync(file).size;
  truncateSync(file, Math.floor(whole / 3));
  const before = readFileSync(file);

  const began = Date.now();
  app = await launch({ keepLog: true });
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  await until('the repair to be told', () => rebuilt(app.log()), 120000).catch((e) => {
    throw new Error(`${e.message}; the log:\n${app.log()}`);
  });
  const seconds = (Date.now() - began) / 1000;
  const told = rebuilt(app.log());
  const back = Number(sqlite("SELECT COUNT(*) FROM tasks WHERE title LIKE 'Kept %'"));
  console.log(`damage journey: ${back} of 3000 tasks back from a file cut to a third, ${seconds.toFixed(1)} s; the dialog: ${told}`);
  assert.ok(back > 0 && back < 3000, `${back} of 3000`);
  // The first start's own tasks are counted with them.
  assert.ok(told.includes(`Tasks: ${sqlite('SELECT COUNT(*) FROM tasks')} came back`), told);
  // What was empty before is not said to be lost.
  for (const empty of ['Vault entries', 'Chats', 'Habits', 'Notes:']) assert.ok(!told.includes(empty), `${empty} in ${told}`);
  assert.equal(sqlite('PRAGMA quick_check'), 'ok');
  assert.equal(sqlite("SELECT COUNT(*) FROM projects WHERE name = 'Inbox'"), '1');
  const aside = readdirSync(dataDir).filter((f) => /^db\.sqlite\.damaged-\d{8}T\d{6}Z$/.test(f));
  assert.equal(aside.length, 1, readdirSync(dataDir).join(', '));
  assert.deepEqual(readFileSync(join(dataDir, aside[0])), before, 'the cut file is kept as it was');
  // The dialog, told while the main window was still coming up, is transient for it: above it.
  let owner = '';
  await until('the repair dialog over the main window', () => {
    owner = windowsTitled('Quillo repaired its data file').map(transientFor).find((t) => t) ?? '';
    return owner !== '';
  }, 30000);
  const shot = await app.ok('capture_screen', {});
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, 'damage-cut-dialog.png'), Buffer.from(shot.data, 'base64'));
  console.log(`damage journey: the repair dialog is transient for "${owner}", ${join(artifacts, 'damage-cut-dialog.png')}`);
  assert.equal(owner, 'Quillo');
  // The screens read the rebuilt file.
  const page = await app.ok('list_tasks_page', { filter: { project_id: inbox }, offset: 0, limit: 5 });
  assert.equal(page.length, 5);
});

test('a title with a byte that is not UTF-8 shows with U+FFFD, and the tasks around it list, search and export', async () => {
  const shed = await app.ok('create_project', { input: { name: 'Garden shed', color: '#14B8A6' } });
  const made = [];
  for (const title of ['Plan the week', 'Call the bank', 'Water the plants'])
    made.push(await app.ok('create_task', { input: { project_id: shed.id, title, deadline_at: '2030-01-02T09:00:00+00:00' } }));
  await app.close();
  app = undefined;
  // "Call \xFFthe bank": one byte no UTF-8 text holds, as a flipped bit leaves it.
  sqlite(`UPDATE tasks SET title = CAST(X'43616C6C20FF7468652062616E6B' AS TEXT) WHERE id = '${made[1].id}';`);
  const shown = 'Call \uFFFDthe bank';
  const titles = ['Plan the week', shown, 'Water the plants'];

  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  const u = ui(app);
  await app.session.execute(`localStorage.setItem('tutorial.seen.v1', JSON.stringify({ today: true, reports: true }));`);
  await u.show('project', `project/${shed.id}`);
  for (const title of titles) await u.find(`[data-testid=board-card][data-title="${title}"]`);
  console.log(`damage journey: the project with the bad byte, ${await app.screenshot('damage-bad-byte')}`);

  const listed = await app.ok('list_tasks', { filter: { project_id: shed.id } });
  assert.deepEqual(listed.map((t) => t.title).sort(), [...titles].sort());
  assert.deepEqual((await app.ok('search_tasks', { query: 'bank' })).map((t) => t.title), [shown]);
  const ics = await app.ok('export_ics', {});
  for (const title of titles) assert.ok(ics.includes(`SUMMARY:${title}`), ics);
});
