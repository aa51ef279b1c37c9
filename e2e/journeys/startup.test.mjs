// Start-up when the database is not as it should be: a write-protected data folder stops the app
// with its reason and exit code 101 (in a dialog when there is a display), and an empty database
// file is kept aside rather than silently replaced.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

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
    assert.match(stderr, new RegExp(`^db init: database error: the data folder ${data} is write-protected$`, 'm'));
    assert.deepEqual(readdirSync(data), []);
  });

  test('with a display the reason is shown in a dialog', async () => {
    // A file where the data folder should be cannot be written by anyone, root included.
    const home = join(scratch, 'blocked');
    mkdirSync(join(home, 'data'), { recursive: true });
    writeFileSync(join(home, 'data', 'co.vem.corvel'), 'not a folder');
    const env = { ...appEnv, HOME: home, XDG_DATA_HOME: join(home, 'data') };
    const child = spawn(binary, [], { env, stdio: 'ignore' });
    try {
      let shown = false;
      for (let i = 0; i < 150 && !shown; i++) {
        await sleep(200);
        const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', env });
        const id = tree.match(/^\s*(0x[0-9a-f]+) "Quillo could not start"/m)?.[1];
        shown = id !== undefined && /Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8', env }));
      }
      assert.ok(shown, 'the error dialog is on screen');
      assert.equal(child.exitCode, null, 'the app waits for the dialog to be closed');
    } finally {
      child.kill('SIGKILL');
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
