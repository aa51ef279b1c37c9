// Runs under a window manager (e2e/run starts openbox for this file): the dialog that tells of a
// repair made while the data file was opened (a file cut short, which the start rebuilds before
// the main window comes up) stands above the main window, and stays above it when the main
// window is brought forward.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { appEnv, artifacts, dataDir, launch } from '../lib/app.mjs';
import { until } from '../lib/wait.mjs';

const file = join(dataDir, 'db.sqlite');
const sqlite = (query) =>
  execFileSync('sqlite3', ['-batch', '-noheader', '-cmd', '.timeout 20000', file, query], { encoding: 'utf8' }).trim();
const x = (cmd, ...args) => {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', env: appEnv, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return ''; // a window went while it was asked about: asked again
  }
};

let app;
after(async () => {
  await app?.close().catch(() => {});
});

/** The ids of the windows on screen with this exact title. */
function shown(title) {
  return [...x('xwininfo', '-root', '-tree').matchAll(/^\s*(0x[0-9a-f]+) "([^"]*)"/gm)]
    .filter((m) => m[2] === title && /Map State: IsViewable/.test(x('xwininfo', '-id', m[1])))
    .map((m) => parseInt(m[1], 16));
}

/** Whether the window manager stacks the dialog above the main window. */
function dialogAbove() {
  const order = [...x('xprop', '-root', '_NET_CLIENT_LIST_STACKING').matchAll(/0x[0-9a-f]+/g)].map((m) => parseInt(m[0], 16));
  const [dialog] = shown('Quillo repaired its data file');
  const [main] = shown('Quillo');
  return dialog !== undefined && main !== undefined && order.indexOf(dialog) > order.indexOf(main) && order.indexOf(main) >= 0;
}

test('the dialog of a repair made at the start stands above the main window', async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  const inbox = (await app.ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
  await app.close();
  sqlite(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
     INSERT INTO tasks (id, project_id, title, notes, position, created_at)
     SELECT printf('0198%04x-%04x-7000-8000-%012x', i / 65536, i % 65536, i), '${inbox.id}', 'Kept ' || i,
            'notes of task ' || i || ' ' || hex(randomblob(200)), i, '2026-01-05T09:00:00+00:00' FROM n;
     PRAGMA wal_checkpoint(TRUNCATE);`,
  );
  truncateSync(file, Math.floor(statSync(file).size / 3));

  app = await launch({ keepLog: true });
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  await until('the repair dialog above the main window', dialogAbove, 120000);
  // The main window brought forward (as a click on it does) leaves the dialog above it.
  const [main] = shown('Quillo');
  x('xdotool', 'windowactivate', String(main));
  await until('the window manager to answer the activation', () => {
    const active = x('xprop', '-root', '_NET_ACTIVE_WINDOW').match(/0x[0-9a-f]+/)?.[0];
    return active !== undefined && [main, ...shown('Quillo repaired its data file')].includes(parseInt(active, 16));
  }, 30000);
  assert.ok(dialogAbove(), 'the dialog stays above the main window');
  const shot = await app.ok('capture_screen', {});
  mkdirSync(artifacts, { recursive: true });
  const path = join(artifacts, 'repair-dialog-above.png');
  writeFileSync(path, Buffer.from(shot.data, 'base64'));
  console.log(`repair dialog journey: the screen, ${path}`);
});
