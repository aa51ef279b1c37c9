// Start-up when the database is not as it should be: a write-protected data folder stops the app
// with its reason and exit code 101 (in a dialog when there is a display), a file that is not a
// database or comes from a newer build is refused with what is wrong, where and what to do, an
// empty database file is kept aside rather than silently replaced, a file damaged in the middle
// is kept aside and rebuilt with the user told, and a long upgrade shows a window saying so.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, chownSync, lstatSync, mkdirSync, symlinkSync, mkdtempSync, openSync, closeSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir, userInfo } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { startAlone, windowShown } from '../lib/alone.mjs';
import { appEnv, binary, dataDir, launch } from '../lib/app.mjs';

const NOBODY = 65534;
const scratch = mkdtempSync(join(tmpdir(), 'quillo-startup-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

/** Runs the binary to its end; answers its exit code and what it wrote on stderr. */
function runToEnd(env, options = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'], ...options });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the app kept running; stderr: ${stderr}`));
    }, 30000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, stderr });
    });
  });
}

describe('a database that cannot be opened', () => {
  test('a write-protected data folder ends the start with its reason and exit code 101', async () => {
    // As root every folder is writable, so the app runs as "nobody" over a folder of root's.
    const root = process.getuid() === 0;
    const home = join(scratch, 'ro');
    const data = join(home, 'data', 'co.vem.corvel');
    mkdirSync(data, { recursive: true });
    for (const dir of [scratch, home, join(home, 'data')]) chmodSync(dir, 0o755);
    chmodSync(data, root ? 0o755 : 0o555);
    const env = { PATH: process.env.PATH, HOME: home, XDG_DATA_HOME: join(home, 'data'), NO_COLOR: '1' };
    // No display: the message goes to stderr alone.
    const { code, stderr } = await runToEnd(env, root ? { uid: NOBODY, gid: NOBODY } : {});
    assert.equal(code, 101, stderr);
    const who = root ? 'nobody' : userInfo().username;
    assert.ok(
      stderr.includes(
        `db init: database error: the data folder ${data} is write-protected: Quillo could not keep its database there. ` +
          `Make the folder writable for this user (${who}), or start Quillo with XDG_DATA_HOME set to a folder that is\n`,
      ),
      stderr,
    );
    assert.deepEqual(readdirSync(data), []);
  });

  test('with a display the reason is shown in a dialog', async () => {
    // A file where the data folder should be cannot be written by anyone, root included.
    const home = join(scratch, 'blocked');
    mkdirSync(join(home, 'data'), { recursive: true });
    writeFileSync(join(home, 'data', 'co.vem.corvel'), 'not a folder');
    const env = { ...appEnv, HOME: home, XDG_DATA_HOME: join(home, 'data'), NO_COLOR: '1' };
    const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    let log = '';
    child.stderr.on('data', (d) => (stderr += d));
    child.stdout.on('data', (d) => (log += d));
    try {
      let shown = false;
      for (let i = 0; i < 150 && !shown && child.exitCode === null; i++) {
        await sleep(200);
        shown = windowShown('Quillo could not start', env);
      }
      assert.ok(shown, `the error dialog is on screen; exit code ${child.exitCode}, stderr: ${stderr}`);
      assert.equal(child.exitCode, null, `the app waits for the dialog to be closed; stderr: ${stderr}`);
      // The log and stderr keep "db init: database error: …"; the dialog has the user's words alone.
      assert.ok(stderr.startsWith('db init: database error: the data folder '), stderr);
      const said = log.match(/fatal start-up error .* shown="([^"]*)"/)?.[1] ?? '';
      assert.ok(said.startsWith(`The data folder ${join(home, 'data', 'co.vem.corvel')} could not be made`), log);
    } finally {
      child.kill('SIGKILL');
    }
  });
});

describe('the start and other instances', () => {
  const homeOf = (name) => {
    const home = join(scratch, name);
    mkdirSync(join(home, 'data'), { recursive: true });
    return { home, env: { ...appEnv, HOME: home, XDG_DATA_HOME: join(home, 'data') }, data: join(home, 'data', 'co.vem.corvel') };
  };

  test('a quit signal while the start waits for a file another program holds ends the app, with no dialog', async () => {
    const { env, data } = homeOf('held-then-quit');
    mkdirSync(data, { recursive: true });
    const file = join(data, 'db.sqlite');
    const holder = spawn('sqlite3', ['-batch', file], { stdio: ['pipe', 'pipe', 'inherit'] });
    let held = '';
    holder.stdout.on('data', (d) => (held += d));
    holder.stdin.write("CREATE TABLE mine (x); PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT 'held';\n");
    try {
      await until('the other program to hold its lock', () => held.includes('held'));
      const run = startAlone(env);
      await until('the start to wait for the lock', () => run.log().includes('the database file is locked; waiting for it'));
      run.child.kill('SIGTERM');
      const { code } = await run.exited;
      assert.equal(code, 0, run.log());
      assert.match(run.log(), /the start ended on a quit signal/);
      assert.doesNotMatch(run.log(), /fatal start-up error/);
      assert.ok(!windowShown('Quillo could not start', env));
    } finally {
      holder.kill('SIGKILL');
    }
  });

  test('a second launch while the start is refused brings the refusal forward, never a window without its data', async () => {
    const { home, env } = homeOf('refused-twice');
    writeFileSync(join(home, 'data', 'co.vem.corvel'), 'not a folder');
    const first = startAlone(env);
    try {
      await until('the refusal', () => windowShown('Quillo could not start', env), 60000);
      const second = startAlone(env);
      const { code } = await second.exited;
      assert.equal(code, 0, second.log());
      await until('the first to hear the second launch', () => first.log().includes('focusing the start-up refusal'));
      assert.ok(windowShown('Quillo could not start', env), 'the refusal is still on screen');
      assert.ok(!windowShown('Quillo', env), 'no main window shows a page without its database');
      assert.doesNotMatch(first.log(), /focusing main/);
    } finally {
      first.child.kill('SIGKILL');
      await first.exited;
    }
  });

  // Two log-ins of one user: each start has its own session bus, so the bus cannot hand one over
  // to the other; the data folder's lock does. One opens the data, the other says Quillo runs.
  test('two starts at once on two session buses and a new data folder: one runs, the other says so', async () => {
    for (let round = 0; round < 3; round++) {
      const { env, data } = homeOf(`two-buses-${round}`);
      // The second's own pid is written down: a signal to its dbus-run-session would not reach it.
      const pidFile = join(scratch, `two-buses-${round}.pid`);
      const onOwnBus = () => startAlone(env, ['dbus-run-session', '--', 'sh', '-c', `echo $$ > '${pidFile}'; exec "$@"`, 'sh']);
      const runs = [startAlone(env), onOwnBus()];
      const ended = new Set();
      const watchEnd = (run) => run.exited.then(() => ended.add(run));
      runs.forEach(watchEnd);
      try {
        await until(
          'one main window and one "already running"',
          () => {
            // A session bus that could not start ran nothing of ours: that start is made again.
            if (ended.has(runs[1]) && /Failed to launch bus/.test(runs[1].log())) {
              console.log(`round ${round}: the second session bus did not start (${runs[1].log().trim()}); starting it again`);
              runs[1] = onOwnBus();
              watchEnd(runs[1]);
            }
            return windowShown('Quillo', env) && windowShown('Quillo is already running', env);
          },
          90000,
        );
        for (const run of runs) assert.doesNotMatch(run.log(), /could not start|migration \d+ failed/, run.log());
        assert.ok(!windowShown('Quillo could not start', env));
        // One Inbox once the seed is read from outside; none or two would never come to one. Until
        // the first start's upgrade is committed a reader from outside sees no tables yet.
        const inboxes = () => {
          try {
            return sqlite(join(data, 'db.sqlite'), "SELECT COUNT(*) FROM projects WHERE name = 'Inbox'");
          } catch (e) {
            if (/no such table: projects/.test(String(e.stderr ?? ''))) return 'no table yet';
            throw e;
          }
        };
        await until('the one Inbox read from the data file', () => inboxes() === '1', 20000).catch(() => undefined);
        assert.equal(inboxes(), '1');
        const told = runs.find((r) => r.log().includes('another instance holds the data folder'));
        assert.ok(told, runs.map((r) => r.log()).join('\n----\n'));
        assert.match(told.log(), new RegExp(`Quillo is already open for this user in another session \\(another log-in or display\\), with its data in ${data.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
      } finally {
        const second = () => {
          try {
            return Number(readFileSync(pidFile, 'utf8'));
          } catch {
            return undefined; // it never started
          }
        };
        runs[0].child.kill('SIGTERM');
        try {
          process.kill(second(), 'SIGTERM');
        } catch {
          // it never started, or has ended
        }
        // A start that outlives its quit signal is a fault of its own, told with both logs.
        const quit = await until('both starts to end on their quit signal', () => runs.every((r) => ended.has(r)), 60000).then(
          () => true,
          () => false,
        );
        if (!quit) {
          for (const r of runs) r.child.kill('SIGKILL');
          try {
            process.kill(second(), 'SIGKILL');
          } catch {
            // ended meanwhile
          }
          assert.fail(`a start did not end on SIGTERM within 60 s:\n${runs.map((r) => r.log()).join('\n----\n')}`);
        }
      }
    }
  });
});

describe('an empty database file', () => {
  test('is kept aside under a dated name and a new database is made', async () => {
    mkdirSync(dataDir, { recursive: true });
    writeFileSync(join(dataDir, 'db.sqlite'), '');
    const app = await launch();
    try {
      await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
      const r = await app.invoke('list_projects', { includeArchived: false });
      assert.deepEqual(r.ok?.map((p) => p.name), ['Inbox']);
      const aside = readdirSync(dataDir).filter((f) => /^db\.sqlite\.empty-\d{8}T\d{6}Z$/.test(f));
      assert.equal(aside.length, 1, readdirSync(dataDir).join(', '));
      assert.equal(statSync(join(dataDir, aside[0])).size, 0);
    } finally {
      await app.close();
    }
  });
});

// The app may still hold the file (its start, its background work): a read waits for its lock
// rather than failing with "database is locked".
const sqlite = (file, query) =>
  execFileSync('sqlite3', ['-batch', '-noheader', '-cmd', '.timeout 20000', file, query], { encoding: 'utf8' }).trim();

async function until(what, check, ms = 30000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** Starts the binary on the display with its log piped; answers the child and a reader of the log. */
function startOnDisplay() {
  const child = spawn(binary, [], { env: appEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return { child, log: () => log, exited };
}

describe('refusals that say what is wrong, where the file is and what to do', () => {
  const refuse = async (name, prepare) => {
    const home = join(scratch, name);
    const data = join(home, 'data', 'co.vem.corvel');
    mkdirSync(data, { recursive: true });
    prepare(join(data, 'db.sqlite'));
    const env = { PATH: process.env.PATH, HOME: home, XDG_DATA_HOME: join(home, 'data'), NO_COLOR: '1' };
    const result = await runToEnd(env);
    return { ...result, data, file: join(data, 'db.sqlite') };
  };

  test('a file that is not a database', async () => {
    const junk = 'these are my notes, not a database\n'.repeat(200);
    const { code, stderr, data, file } = await refuse('notadb', (f) => writeFileSync(f, junk));
    assert.equal(code, 101, stderr);
    assert.ok(
      stderr.includes(
        `db init: database error: the file ${file} is not a Quillo database (another program may have overwritten it) ` +
          `and was left as it was. Your data may still be in that file: keep it. Then put a copy of your data back in its place, ` +
          `or move it out of ${data} to start with an empty database`,
      ),
      stderr,
    );
    assert.doesNotMatch(stderr, /\(26\)/);
    assert.equal(readFileSync(file, 'utf8'), junk);
  });

  // Each case: how the files are left, and what the refusal says. The files stay as they were.
  const moveOut = (data) => `out of ${data} to start with an empty database, or put your database file in its place`;
  const cases = [
    {
      name: 'db.sqlite a folder',
      prepare: (f) => mkdirSync(f),
      says: (f, data) => `the database file ${f} is a folder, not a file. Move the folder ${moveOut(data)}`,
      left: (f) => assert.ok(lstatSync(f).isDirectory()),
    },
    {
      name: 'db.sqlite a link to a file that is not there',
      prepare: (f) => symlinkSync(join(f, '..', 'gone', 'db.sqlite'), f),
      says: (f) =>
        `the database file ${f} is a link to ${join(f, '..', 'gone', 'db.sqlite')}, which is not there (a disk not mounted, ` +
        'or a file moved away?). Put the file back there, or remove the link to start with an empty database',
      left: (f) => assert.deepEqual(readdirSync(join(f, '..')), ['db.sqlite']),
    },
    {
      name: 'db.sqlite-wal a folder',
      prepare: (f) => mkdirSync(`${f}-wal`),
      says: (f, data) => `the file ${f}-wal (a journal of the database) is a folder, not a file. Move the folder out of ${data}, then start Quillo again`,
      left: (f) => assert.deepEqual(readdirSync(join(f, '..')), ['db.sqlite-wal']),
    },
    {
      name: 'db.sqlite a named pipe',
      prepare: (f) => execFileSync('mkfifo', [f]),
      says: (f, data) => `the database file ${f} is a named pipe, not a file. Move it ${moveOut(data)}`,
      left: (f) => assert.ok(lstatSync(f).isFIFO()),
    },
    {
      name: 'db.sqlite locked by another program',
      prepare: async (f) => {
        const holder = spawn('sqlite3', ['-batch', f], { stdio: ['pipe', 'pipe', 'inherit'] });
        holders.push(holder);
        let out = '';
        holder.stdout.on('data', (d) => (out += d));
        holder.stdin.write("CREATE TABLE mine (x); PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT 'held';\n");
        await until('the other program to hold its lock', () => out.includes('held'));
      },
      says: (f) =>
        `the database file ${f} is locked by another program that has it open (a database tool, or Quillo run by another user?). ` +
        'Close that program, then start Quillo again',
      left: () => {},
    },
    {
      name: "another user's file that only its owner may read",
      rootOnly: true,
      prepare: (f) => {
        writeFileSync(f, 'whatever it holds', { mode: 0o600 });
        chownSync(join(f, '..'), NOBODY, NOBODY);
      },
      as: { uid: NOBODY, gid: NOBODY },
      says: (f) =>
        `the database file ${f} cannot be read by this user (nobody): it belongs to root with permissions 0600. ` +
        `Start Quillo as root, or make the file this user's (chown nobody ${f})`,
      left: (f) => assert.equal(readFileSync(f, 'utf8'), 'whatever it holds'),
    },
  ];
  const holders = [];
  after(() => holders.forEach((h) => h.kill('SIGKILL')));

  for (const c of cases) {
    test(`a start refused: ${c.name}`, { skip: c.rootOnly && process.getuid() !== 0 && 'needs another user' }, async () => {
      const home = join(scratch, c.name.replace(/\W+/g, '-'));
      const data = join(home, 'data', 'co.vem.corvel');
      mkdirSync(data, { recursive: true });
      for (const dir of [scratch, home, join(home, 'data')]) chmodSync(dir, 0o755);
      const file = join(data, 'db.sqlite');
      await c.prepare(file);
      const env = { PATH: process.env.PATH, HOME: home, XDG_DATA_HOME: join(home, 'data'), NO_COLOR: '1' };
      const { code, stderr } = await runToEnd(env, c.as ?? {});
      assert.equal(code, 101, stderr);
      assert.ok(stderr.includes(`db init: database error: ${c.says(file, data)}\n`), stderr);
      assert.doesNotMatch(stderr, /\(\d+\)/, 'no raw code of the database library');
      c.left(file);
    });
  }

  test('a file from a newer version', async () => {
    const { code, stderr, data, file } = await refuse('newer', (f) =>
      sqlite(
        f,
        `PRAGMA journal_mode=WAL;
         CREATE TABLE schema_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL,
           installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL, checksum BLOB NOT NULL,
           execution_time BIGINT NOT NULL);
         INSERT INTO schema_migrations (version, description, success, checksum, execution_time) VALUES (999, 'later', 1, x'00', 1);`,
      ),
    );
    assert.equal(code, 101, stderr);
    assert.ok(
      stderr.includes(
        `db init: migration error: the database file ${file} was written by a newer version of Quillo (it holds data upgrade 999, ` +
          `which this version does not know) and was left as it was. Start the newer version again, or move the file out of ${data} ` +
          'to start this version with an empty database',
      ),
      stderr,
    );
    assert.equal(sqlite(file, 'SELECT COUNT(*) FROM schema_migrations'), '1');
  });
});

describe('a file damaged in the middle', () => {
  const TASKS = 3000;
  const file = join(dataDir, 'db.sqlite');

  test('is kept aside, rebuilt from what can be read, and the user is told in a dialog', async () => {
    // Thousands of tasks written through the page, then a normal quit: the file alone holds them.
    const app = await launch();
    try {
      await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
      // Thousands of writes can take a while on a loaded machine.
      await app.session.setTimeouts({ script: 180000 });
      const made = await app.session.executeAsync(
        `const [count, done] = arguments;
         (async () => {
           const ipc = window.__QUILLO_IPC__;
           const inbox = (await ipc.invoke('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
           let made = 0;
           for (let i = 0; i < count; i += 50) {
             const batch = await Promise.all(Array.from({ length: Math.min(50, count - i) }, (_, k) =>
               ipc.invoke('create_task', { input: { project_id: inbox.id, title: 'Damaged ' + (i + k) } })));
             made += batch.length;
           }
           return made;
         })().then(done, (e) => done(String(e)));`,
        TASKS,
      );
      assert.ok(Number(made) >= TASKS, String(made));
      // A normal quit (the main window closed): the file alone holds them. The driver's own end of
      // a session would kill the app outright.
      const pid = app.pid();
      await app.session.cmd('DELETE', '/window').catch(() => {});
      // Ended (or a zombie its driver has not reaped yet); a loaded machine can take a while.
      const ended = () => {
        try {
          return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z');
        } catch {
          return true;
        }
      };
      await until('the first run to end', ended, 90000);
      const wal = join(dataDir, 'db.sqlite-wal');
      assert.ok(!readdirSync(dataDir).includes('db.sqlite-wal') || statSync(wal).size === 0, 'the write log is folded in');
    } finally {
      // After a failure above the app may still run, and would hold the file the next test opens.
      try {
        process.kill(app.pid(), 'SIGKILL');
      } catch {
        // already gone
      }
      await app.driver.stop();
    }
    const before = Number(sqlite(file, "SELECT COUNT(*) FROM tasks WHERE title LIKE 'Damaged %'"));
    assert.equal(before, TASKS);

    // Three pages of noise in the middle of the file.
    const size = statSync(file).size;
    const fd = openSync(file, 'r+');
    const noise = Buffer.alloc(3 * 4096);
    for (let i = 0; i < noise.length; i++) noise[i] = (i * 7919 + 13) % 251;
    writeSync(fd, noise, 0, noise.length, Math.floor(size / 2 / 4096) * 4096);
    closeSync(fd);
    const damaged = readFileSync(file);
    assert.notEqual(sqlite(file, 'PRAGMA quick_check'), 'ok');

    const run = startOnDisplay();
    try {
      await until('the repair dialog', () => windowShown('Quillo repaired its data file', appEnv), 60000);
      await until('the repair in the log', () => run.log().includes('the damaged database file was rebuilt'));
      const aside = readdirSync(dataDir).filter((f) => /^db\.sqlite\.damaged-\d{8}T\d{6}Z$/.test(f));
      assert.equal(aside.length, 1, readdirSync(dataDir).join(', '));
      assert.ok(readFileSync(join(dataDir, aside[0])).equals(damaged), 'the damaged file is kept as it was');

      // What the dialog says (the log carries the same text).
      const line = run.log().split('\n').find((l) => l.includes('the damaged database file was rebuilt'));
      const recovered = Number(sqlite(file, "SELECT COUNT(*) FROM tasks WHERE title LIKE 'Damaged %'"));
      assert.ok(recovered > TASKS * 0.8 && recovered <= TASKS, `${recovered} of ${TASKS} tasks came back`);
      const tasks = Number(sqlite(file, 'SELECT COUNT(*) FROM tasks'));
      for (const piece of [
        'Quillo found damage in its data file and rebuilt it from what could still be read.',
        `Data file: ${file}`,
        `The damaged file is kept as: ${join(dataDir, aside[0])}`,
        // Only what shrank, in the user's words, beside what the damaged file still counted.
        tasks < TASKS ? `Tasks: ${tasks} of ${TASKS} came back` : 'Nothing is missing',
      ])
        assert.ok(line.includes(piece), `${piece} in ${line}`);
      assert.doesNotMatch(line, /Projects|rows\b/);
      assert.equal(sqlite(file, 'PRAGMA integrity_check'), 'ok');
    } finally {
      run.child.kill('SIGTERM');
      await run.exited;
    }
    // The rebuilt file is the one the next start opens, whole.
    assert.equal(sqlite(file, 'PRAGMA quick_check'), 'ok');
  });
});

describe('an upgrade that takes more than a moment', () => {
  test('shows a window saying the data is being upgraded, then the app opens', async () => {
    const file = join(dataDir, 'db.sqlite');
    mkdirSync(dataDir, { recursive: true });
    if (!readdirSync(dataDir).includes('db.sqlite')) {
      const first = startOnDisplay();
      await until('the first start', () => first.log().includes('database closed') || windowShown('Quillo', appEnv));
      first.child.kill('SIGTERM');
      await first.exited;
    }
    const latest = sqlite(file, 'SELECT MAX(version) FROM schema_migrations');
    // The file as the build before the last one left it: the newest upgrade (the notes index
    // keeping word beginnings) taken back.
    assert.equal(latest, '25', 'the newest upgrade is the one this test takes back');
    sqlite(
      file,
      `DELETE FROM schema_migrations WHERE version = ${latest}; DROP TABLE notes_fts;
       CREATE VIRTUAL TABLE notes_fts USING fts5(id UNINDEXED, title, content, tokenize = 'porter unicode61');
       INSERT INTO notes_fts (rowid, id, title, content) SELECT rowid, id, title, content FROM notes;`,
    );

    // Another program holds the file's write lock for a while, so the upgrade has to wait.
    const holder = spawn('sqlite3', ['-batch', file], { stdio: ['pipe', 'pipe', 'inherit'] });
    let held = '';
    holder.stdout.on('data', (d) => (held += d));
    holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    await until('the lock', () => held.includes('held'));

    const run = startOnDisplay();
    let stopped = false;
    try {
      // The upgrade waits for the lock only as long as its busy timeout: once the app has started
      // the window's own process it is held still, so that a slow machine drawing the window
      // does not use up that wait (SQLite counts the waits it made, not the time that passed).
      await until('the app to start the upgrade window', () => run.log().includes('showing the upgrade window'));
      process.kill(run.child.pid, 'SIGSTOP');
      stopped = true;
      await until('the upgrade window on screen', () => windowShown('Quillo is upgrading its data', appEnv), 60000);
      process.kill(run.child.pid, 'SIGCONT');
      stopped = false;
      holder.stdin.end('COMMIT;\n');
      await until('the upgrade window to go', () => !windowShown('Quillo is upgrading its data', appEnv));
      await until('the main window', () => windowShown('Quillo', appEnv));
    } finally {
      if (stopped) process.kill(run.child.pid, 'SIGCONT');
      if (!holder.stdin.writableEnded) holder.stdin.end();
      run.child.kill('SIGTERM');
      await run.exited;
    }
    assert.equal(sqlite(file, 'SELECT MAX(version) FROM schema_migrations'), latest);
    assert.equal(sqlite(file, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'notes_fts' AND sql LIKE '%prefix%'"), '1');
  });
});
