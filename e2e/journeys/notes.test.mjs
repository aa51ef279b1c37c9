// Notes as a person keeps them: a linked, tagged note that survives a reload, its backlink, an
// earlier version restored, a pasted-in picture with its thumbnail, a journal that carries over
// yesterday's open items, and a checkbox turned into a task.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import { basename, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch, closeAfter } from '../lib/app.mjs';
import { dayText, daysFromNow, today } from '../lib/days.mjs';
import { ui } from '../lib/ui.mjs';

let app;
let u;
let seenBefore = null;
let themeBefore = null;
const made = { notes: [], tasks: [] };

const suffix = Math.random().toString(36).slice(2, 7);
// The smallest PNG: one red pixel, every chunk with its right checksum (a damaged image gets no
// thumbnail, and whether WebKit shows it depends on when it is painted).
const PNG = [
  137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 144, 119, 83, 222, 0, 0, 0, 12, 73,
  68, 65, 84, 8, 215, 99, 248, 207, 192, 0, 0, 3, 1, 1, 0, 24, 221, 141, 176, 0, 0, 0, 0, 73, 69, 78, 68, 174, 66, 96, 130,
];

async function showNotes() {
  // Asked again until the screen is there: just after a reload the shell may not listen yet.
  await u.waitUntil(
    `const s = document.querySelector('[data-screen=notes]');
     if (s === null) window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path: 'notes' } }));
     return s !== null && document.querySelectorAll('[data-screen]').length === 1 && getComputedStyle(s.parentElement).opacity === '1';`,
    [],
    { what: 'the notes screen', timeoutMs: 30000 },
  );
}

async function reload() {
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
}

const notesNamed = async (title) => (await u.invokeOk('list_notes', { projectId: null, scope: null })).filter((n) => n.title === title);
const title = () => app.session.execute(`return document.querySelector('input[aria-label="Note title"]')?.value ?? null;`);
const editorText = () => app.session.execute(`return [...document.querySelectorAll('.cm-content .cm-line')].map((l) => l.textContent).join('\\n');`);

/** Selects a note by its row in the tree. */
async function pick(id, name) {
  await u.click(`[data-note="${id}"]`);
  await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === args[0];`, [name], { what: `note ${name} shown` });
}

/** A new blank note from the sidebar menu, titled by typing. */
async function newNote(name) {
  await u.click('button[aria-label="New note"]');
  await u.clickText('[role=menuitem]', 'Blank note');
  await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === '';`, [], { what: 'a blank note' });
  await u.type('input[aria-label="Note title"]', name);
  const [note] = await waitSaved(name);
  made.notes.push(note.id);
  return note;
}

/** Waits until the back end holds a note with this title (and, when given, text in its body). */
async function waitSaved(name, body) {
  const end = Date.now() + 15000;
  for (;;) {
    const found = (await notesNamed(name)).filter((n) => body === undefined || n.content.includes(body));
    if (found.length > 0) return found;
    if (Date.now() > end) throw new Error(`note ${name} was not saved${body ? ` with ${body}` : ''}`);
    await sleep(200);
  }
}

/** Types into the editor; WebDriver puts the caret after the editor's text first. */
async function typeBody(text) {
  await u.type('.cm-content', text);
}

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  seenBefore = await u.skipTutorials('notes');
  themeBefore = (await u.invokeOk('get_settings'))['theme.mode'] ?? null;
});

after(() =>
  closeAfter(
    app,
    async () => {
      if (app) {
        // The journeys after this one find the notes, tasks, tours and theme as they were.
        for (const id of made.tasks) await app.invoke('delete_task', { id });
        for (const id of made.notes) await app.invoke('delete_note', { id });
        if (themeBefore !== null) await app.invoke('update_settings', { patch: { 'theme.mode': themeBefore } });
        await app.session.execute(
          `if (arguments[0] === null) localStorage.removeItem('tutorial.seen.v1');
           else localStorage.setItem('tutorial.seen.v1', arguments[0]);
           localStorage.removeItem('notes.meta.v1');`,
          seenBefore,
        );
      }
    },
  ),
);

describe('notes', { concurrency: false }, () => {
  const target = `Target ${suffix}`;
  const source = `Source ${suffix}`;
  const tag = `jt${suffix}`;
  let targetNote;
  let sourceNote;

  test('a note with a wiki link and a tag is saved as typed and is there after a reload', async () => {
    await showNotes();
    targetNote = await newNote(target);
    sourceNote = await newNote(source);
    await typeBody(`See [[${target}]] and #${tag} here.`);
    await waitSaved(source, `#${tag}`);

    await reload();
    await showNotes();
    await pick(sourceNote.id, source);
    await u.waitUntil(`return document.querySelector('.cm-content')?.textContent.includes(args[0]) ?? false;`, [`[[${target}]]`]);
    // The tag is listed, and the rendered link leads to the other note.
    await u.find(`[data-testid=note-tags] button[aria-pressed=false]`);
    await u.waitUntil(`return [...document.querySelectorAll('[data-testid=note-tags] button')].some((b) => b.textContent.startsWith('#' + args[0]));`, [tag]);
    await u.click(`[data-testid=note-preview] [data-wiki="${target}"]`);
    await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === args[0];`, [target]);
  });

  test('the linked note shows its backlink', async () => {
    await u.clickText('button', 'Backlinks (1)');
    await u.clickText('[data-testid=backlinks] button', source);
    await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === args[0];`, [source]);
  });

  test('an earlier version is restored', async () => {
    await pick(targetNote.id, target);
    await typeBody('First words.');
    await waitSaved(target, 'First words.');
    await typeBody(' Second words.');
    await waitSaved(target, 'Second words.');

    await u.click('button[title="Version history"]');
    await u.find('[data-testid=version]');
    const restoreFirst = await u.waitUntil(
      `return [...document.querySelectorAll('[data-testid=version]')].find((v) => v.querySelector('pre')?.textContent === 'First words.')?.querySelector('button') ?? null;`,
      [],
      { what: 'the version with the first words only' },
    );
    await app.session.cmd('POST', `/element/${Object.values(restoreFirst)[0]}/click`, {});
    await u.waitUntil(`return document.querySelector('[data-testid=version]') === null;`);
    assert.equal(await editorText(), 'First words.');
    await waitSaved(target, 'First words.');
    const [stored] = await notesNamed(target);
    assert.equal(stored.content, 'First words.');
  });

  test('a dropped PNG is attached, shown in the note and as the note\'s thumbnail', async () => {
    await app.session.execute(
      `const file = new File([new Uint8Array(arguments[0])], 'dot.png', { type: 'image/png' });
       const data = new DataTransfer();
       data.items.add(file);
       const target = document.querySelector('.cm-content');
       target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));`,
      PNG,
    );
    await u.waitUntil(`return document.querySelector('.cm-content')?.textContent.includes('![dot.png](attachment://') ?? false;`, [], { what: 'the image link' });
    await waitSaved(target, '![dot.png](attachment://');
    const [att] = await u.invokeOk('list_attachments', { noteId: targetNote.id });
    assert.equal(att.filename, 'dot.png');
    assert.equal(att.mime_type, 'image/png');
    // The tree shows a thumbnail made of the picture, not the picture itself.
    const [[thumbOf, thumbPath]] = await u.invokeOk('list_note_thumbnails', { noteIds: [targetNote.id] });
    assert.equal(thumbOf, targetNote.id);
    assert.match(thumbPath, new RegExp(`/thumbnails/${att.id}\\.png$`));
    await u.waitUntil(
      `const img = document.querySelector('[data-testid=note-preview] img');
       return img !== null && img.complete && img.naturalWidth === 1;`,
      [],
      { what: 'the image in the preview' },
    );
    await u.waitUntil(
      `const img = document.querySelector('[data-note="' + args[0] + '"] [data-testid=note-thumb]');
       return img !== null && img.complete && img.naturalWidth > 0;`,
      [targetNote.id],
      { what: 'the thumbnail in the tree' },
    );
  });

  test('a new journal carries over yesterday\'s open items, and a checkbox becomes a task', async () => {
    const item = `Call the printer ${suffix}`;
    const old = await u.invokeOk('create_note', {
      input: { project_id: null, title: `Journal · ${dayText(daysFromNow(-1))}`, content: `# Yesterday\n\n- [ ] ${item}\n- [x] Done already ${suffix}\n` },
    });
    made.notes.push(old.id);
    await reload();
    await showNotes();
    await u.click('button[aria-label="New note"]');
    await u.clickText('[role=menuitem]', 'Daily journal');
    const journalTitle = `Journal · ${today()}`;
    await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === args[0];`, [journalTitle]);
    const [journal] = await waitSaved(journalTitle, `## Carried over\n- [ ] ${item}\n`);
    made.notes.push(journal.id);
    assert.ok(!journal.content.includes(`Done already ${suffix}`));

    const [firstProject] = await u.invokeOk('list_projects', { includeArchived: false });
    await u.click('button[title="Extract checkboxes to tasks"]');
    await u.waitUntil(`return document.body.textContent.includes(args[0]);`, [`Created 1 task in ${firstProject.name}`], { what: 'the toast' });
    const tasks = (await u.invokeOk('list_tasks', { filter: { include_archived: true } })).filter((t) => t.title === item);
    assert.equal(tasks.length, 1);
    assert.equal(tasks[0].project_id, firstProject.id);
    assert.equal(tasks[0].scheduled_for_date, today());
    made.tasks.push(tasks[0].id);
  });

  test('screenshots in both themes', async () => {
    const out = process.env.QUILLO_SCREENS_DIR;
    const shots = [];
    for (const mode of ['dark', 'light']) {
      await u.invokeOk('update_settings', { patch: { 'theme.mode': mode } });
      await reload();
      await u.waitUntil(`return document.documentElement.getAttribute('data-theme') === args[0];`, [mode]);
      await showNotes();
      await pick(targetNote.id, target);
      // What the picture shows: both notes in the tree, the one picked open with its text, legible
      // on the theme's ground.
      for (const note of [targetNote, sourceNote]) await u.find(`[data-note="${note.id}"]`);
      const stored = (await u.invokeOk('get_note', { id: targetNote.id })).content.split('\n')[0];
      await u.waitUntil(`return document.querySelector('.cm-content')?.textContent.includes(args[0]) ?? false;`, [stored], {
        what: 'the note text in the editor',
      });
      await u.still();
      const titleText = await u.legibility('input[aria-label="Note title"]');
      assert.ok(mode === 'dark' ? titleText.ground < 0.2 : titleText.ground > 0.6, `the ${mode} ground: ${JSON.stringify(titleText)}`);
      assert.ok(titleText.contrast >= 4.5, `the title legible in ${mode}: ${JSON.stringify(titleText)}`);
      shots.push(await app.screenshot(`notes-${mode}`));
      await u.click('button[title="Toggle graph"]');
      // The layout has settled (the graph says so); both notes are nodes inside the pane, the
      // picked one marked, joined by their link.
      await u.find('[data-testid=notes-graph][data-settled][data-lines]');
      // The notes are listed beside the canvas; the canvas says what its last frame drew.
      const graph = await app.session.execute(
        `const canvas = document.querySelector('[data-testid=notes-graph]');
         const nodes = [...document.querySelectorAll('[aria-label="Notes in the graph"] [data-node]')];
         return {
           ids: nodes.map((n) => n.dataset.node),
           current: nodes.filter((n) => n.getAttribute('aria-current') === 'true').map((n) => n.dataset.node),
           outside: Number(canvas.dataset.outside),
           lines: Number(canvas.dataset.lines),
         };`,
      );
      assert.ok(graph.ids.includes(targetNote.id) && graph.ids.includes(sourceNote.id), JSON.stringify(graph));
      assert.deepEqual(graph.current, [targetNote.id]);
      assert.equal(graph.outside, 0, 'every node is inside the pane');
      assert.ok(graph.lines >= 1, 'the link is drawn');
      shots.push(await app.screenshot(`notes-${mode}-graph`));
      await u.click('button[title="Toggle graph"]');
    }
    if (out) {
      mkdirSync(out, { recursive: true });
      for (const file of shots) copyFileSync(file, join(out, basename(file)));
    }
  });
});
