// The app started on the display without the driver, its log kept, and what journeys ask of the
// desktop and the files about it: whether a window is on screen, a file's digest, a heavy user's
// rows written straight into the data file.
import { execFileSync, spawn } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { createHash } from 'node:crypto';

import { appEnv, binary } from './app.mjs';

/**
 * Starts the binary with `env` (argv before it: a wrapper such as dbus-run-session), its log piped.
 * `exited` answers its exit code or signal, and `endedAt()` when it ended (0 until then).
 */
export function startAlone(env = appEnv, wrapper = []) {
  const [program, ...args] = [...wrapper, binary];
  const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  let endedAt = 0;
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => {
      endedAt = Date.now();
      resolve({ code, signal });
    }),
  );
  return { child, log: () => log, exited, endedAt: () => endedAt };
}

/** Whether a window with this exact title is on screen. */
export function windowShown(title, env = appEnv) {
  // A window that goes while the tree is read makes the program give up: it is asked again.
  let tree;
  for (let attempt = 1; tree === undefined; attempt++) {
    try {
      tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', env, stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (e) {
      if (attempt === 20) throw e;
    }
  }
  for (const m of tree.matchAll(/^\s*(0x[0-9a-f]+) "([^"]*)"/gm)) {
    if (m[2] !== title) continue;
    try {
      if (/Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', m[1]], { encoding: 'utf8', env, stdio: ['ignore', 'pipe', 'ignore'] }))) return true;
    } catch {
      // The window went between the two questions: it is not on screen.
    }
  }
  return false;
}

/** The SHA-256 of a file's bytes, read as a stream (the file may be large). */
export const digest = (path) =>
  new Promise((resolve, reject) => {
    const hash = createHash('sha256');
    createReadStream(path).on('data', (d) => hash.update(d)).on('end', () => resolve(hash.digest('hex'))).on('error', reject);
  });

/**
 * SQL that writes a heavy user's rows straight into the data file, in the project given: `tasks`
 * tasks titled "Heavy <n>" and `notes` notes titled "Note <n>", then folds the log into the file.
 */
export const heavyUserSql = (projectId, tasks, notes = 0) =>
  `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${tasks})
   INSERT INTO tasks (id, project_id, title, notes, position, created_at)
   SELECT printf('0198%04x-%04x-7000-8000-%012x', i / 65536, i % 65536, i), '${projectId}', 'Heavy ' || i,
          'notes of task ' || i || ' ' || hex(randomblob(40)), i, '2026-01-05T09:00:00+00:00' FROM n;
   WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${notes})
   INSERT INTO notes (id, project_id, title, content, created_at, updated_at)
   SELECT printf('0199%04x-%04x-7000-8000-%012x', i / 65536, i % 65536, i), '${projectId}', 'Note ' || i,
          'words of note ' || i || ' ' || hex(randomblob(60)), '2026-01-05T09:00:00+00:00', '2026-01-05T10:00:00+00:00' FROM n
   WHERE ${notes} > 0;
   PRAGMA wal_checkpoint(TRUNCATE);`;
