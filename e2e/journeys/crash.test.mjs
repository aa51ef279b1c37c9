// The app killed outright (kill -9) while the page writes as fast as it can, several times over:
// afterwards the database passes SQLite's integrity check, every write the page saw acknowledged
// is there, and the Jolt that was running runs again after the restart.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { dataDir, launch } from '../lib/app.mjs';

const KILLS = 4;
const WRITERS = 8;

let app;
after(async () => {
  await app?.close().catch(() => {});
});

const ok = async (cmd, args) => {
  const r = await app.invoke(cmd, args);
  assert.ok('ok' in r, `${cmd}: ${JSON.stringify(r.err)}`);
  return r.ok;
};

const sql = (query) =>
  execFileSync('sqlite3', ['-batch', '-noheader', join(dataDir, 'db.sqlite'), query], { encoding: 'utf8' }).trim();

async function start() {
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
    // Let the load run, then kill in the middle of it; what the page had seen answered by then
    // must survive.
    await sleep(800 + 200 * round);
    const acked = await app.session.execute('return window.__acked.slice()');
    process.kill(app.pid(), 'SIGKILL');
    await app.driver.stop();
    app = undefined;
    assert.ok(acked.length > 0, `writes acknowledged before kill ${round + 1}`);

    await sleep(300);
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
