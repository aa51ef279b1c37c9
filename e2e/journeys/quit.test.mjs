// Words typed into a note a moment before the app quits, before the editor's autosave has sent
// them, are in "db.sqlite" afterwards, however the app is quit: its window closed, the tray's
// Quit, or SIGTERM, SIGINT or SIGHUP (a log-out, a terminal closed, Ctrl+C). The page's background
// at the quit is kept, for the next start's window to show until its page draws.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { dataDir, launch } from '../lib/app.mjs';
import { startDesktopStub } from '../lib/desktop.mjs';
import { ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';


let app;
let stub;
after(async () => {
  await app?.close().catch(() => {});
  stub?.child.kill();
});

const stored = (id) =>
  execFileSync('sqlite3', ['-batch', '-noheader', join(dataDir, 'db.sqlite'), `SELECT content FROM notes WHERE id = '${id}'`], {
    encoding: 'utf8',
  }).trim();

function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z');
  } catch {
    return true;
  }
}

/** Starts the app, types `words` at the end of a note, and quits `quitAfterMs` later by `quit`. */
async function typeThenQuit(path, quit) {
  app = await launch();
  const u = ui(app);
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  await u.skipTutorials('notes');
  const note = await u.invokeOk('create_note', { input: { project_id: null, title: `Quit by ${path}`, content: 'Start.' } });
  await u.show('notes');
  await u.click(`[data-note="${note.id}"]`);
  await u.waitUntil(`return document.querySelector('.cm-content')?.textContent === 'Start.';`, [], { what: 'the note in the editor' });
  const words = ` Typed just before the ${path} quit.`;
  await u.type('.cm-content', words);
  // Quit as soon as the page holds the words: well inside the editor's pause before it saves.
  await u.waitUntil(`return document.querySelector('.cm-content')?.textContent.includes(args[0]);`, [words.trim()], { what: 'the typed words in the editor' });
  const pid = app.pid();
  await quit(pid);
  await until('the app to end', () => ended(pid), 30000);
  await app.driver.stop();
  app = undefined;
  const text = stored(note.id);
  assert.ok(text.includes(words.trim()) && text.includes("Start."), `the words typed before the ${path} quit, in: ${text}`);
}

test('the window closed', () =>
  // As its close button does without a tray. The driver's own end of a session would kill the app.
  typeThenQuit('window', () => app.session.cmd('DELETE', '/window').catch(() => {})));

for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  test(signal, () => typeThenQuit(signal, (pid) => process.kill(pid, signal)));
}

test("the tray's Quit", async () => {
  stub = startDesktopStub();
  await stub.next('ready');
  await typeThenQuit('tray', async () => {
    await stub.next('registered');
    await stub.click('Quit Quillo');
  });
});

test("the page's background at the quit is the window's colour at the next start, before the page draws", async () => {
  app = await launch();
  const u = ui(app);
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  await u.invokeOk('update_settings', { patch: { 'theme.mode': 'light', 'theme.preset': 'sand' } });
  await app.session.execute(`localStorage.setItem('theme.mode', 'light'); localStorage.setItem('theme.preset', 'sand');`);
  await app.session.reload();
  await u.waitUntil(`return getComputedStyle(document.body).backgroundColor === 'rgb(251, 247, 238)';`, [], { what: "the sand theme's light page" });
  const pid = app.pid();
  process.kill(pid, 'SIGTERM');
  await until('the app to end', () => ended(pid), 30000);
  await app.driver.stop();
  app = undefined;
  assert.equal(readFileSync(join(dataDir, 'page-background'), 'utf8'), '#fbf7ee\n');
});
