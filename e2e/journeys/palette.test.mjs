// The keyboard road through the app: Ctrl+Shift+P reaches every screen from the command palette,
// and Ctrl+F finds a task or a note by part of its title and opens it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { KEY, ui } from '../lib/ui.mjs';

let app;
let u;
let project;
let fenceTask;
let projectNote;
let looseNote;

const PALETTE_INPUT = '[data-testid=command-palette] input';
const SEARCH_INPUT = '[data-testid=search-dialog] input';

/** Waits until the element is the focused one (the dialogs focus their field just after opening). */
const focused = (css) =>
  u.waitUntil(`return document.activeElement !== null && document.activeElement.matches(args[0]);`, [css], { what: `${css} focused` });

const gone = (css) => u.waitUntil(`return document.querySelector(args[0]) === null;`, [css], { what: `${css} to close` });

/** Waits until this screen alone is shown and has faded in. */
const shown = (kind) =>
  u.waitUntil(
    `const s = document.querySelector('[data-screen=' + args[0] + ']');
     return s !== null && document.querySelectorAll('[data-screen]').length === 1 && getComputedStyle(s.parentElement).opacity === '1';`,
    [kind],
    { what: `the ${kind} screen` },
  );

async function openPalette() {
  await u.chord(KEY.Control, KEY.Shift, 'p');
  await focused(PALETTE_INPUT);
}

async function search(text) {
  await u.chord(KEY.Control, 'f');
  await focused(SEARCH_INPUT);
  await u.type(SEARCH_INPUT, text);
}

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  // The first-visit tours would stand over the screens the palette walks through.
  await app.session.execute(
    `localStorage.setItem('tutorial.seen.v1', JSON.stringify(
       { today: true, notes: true, recurring: true, reports: true, planner: true, habits: true, settings: true }));`,
  );
  project = await u.invokeOk('create_project', { input: { name: 'Back garden', color: '#22C55E' } });
  fenceTask = await u.invokeOk('create_task', { input: { project_id: project.id, title: 'Varnish the gatepost' } });
  projectNote = await u.invokeOk('create_note', { input: { project_id: project.id, title: 'Trellis sketches', content: 'three arches' } });
  looseNote = await u.invokeOk('create_note', { input: { project_id: null, title: 'Compost ratios', content: 'two browns to one green' } });
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  await shown('dashboard');
});

after(async () => {
  await app?.close();
});

describe('command palette', { concurrency: false }, () => {
  test('every screen is reached by typing its name and pressing Enter', async () => {
    const screens = [
      ['Go to Today', 'today'],
      ['Go to Upcoming', 'upcoming'],
      ['Go to Board', 'board'],
      ['Go to Reports', 'reports'],
      ['Go to Notes', 'notes'],
      ['Go to Habits', 'habits'],
      ['Go to Recurring rules', 'recurring'],
      ['Go to Skills', 'skills'],
      ['Go to Co-pilot', 'copilot'],
      ['Go to Notifications', 'inbox'],
      ['Go to Keychain', 'keychain'],
      ['Go to Coffee (keep awake)', 'coffee'],
      ['Go to System', 'system'],
      ['Open Settings', 'settings'],
      ['Go to Projects', 'dashboard'],
    ];
    for (const [label, kind] of screens) {
      await openPalette();
      await u.type(PALETTE_INPUT, label);
      const first = await app.session.execute(`return document.querySelector('[data-testid=command-palette] [aria-selected=true]')?.textContent;`);
      assert.equal(first, label);
      await u.press(KEY.Enter);
      await gone('[data-testid=command-palette]');
      await shown(kind);
    }
  });

  test('a query that matches nothing shows "No matches." and Enter leaves the screen as it was', async () => {
    await openPalette();
    await u.type(PALETTE_INPUT, 'no such thing');
    await u.waitUntil(`return document.querySelector('[data-testid=command-palette]').textContent.includes('No matches.');`);
    await u.press(KEY.Enter);
    await app.settle();
    assert.ok(await app.session.execute(`return document.querySelector('[data-testid=command-palette]') !== null;`));
    await u.press(KEY.Escape);
    await gone('[data-testid=command-palette]');
    await shown('dashboard');
  });
});

describe('search', { concurrency: false }, () => {
  test('part of a task title and Enter open the task in its drawer', async () => {
    await search('gatepo');
    await u.find(`[data-testid=search-dialog] [data-result=task][data-id="${fenceTask.id}"]`);
    await u.press(KEY.Enter);
    await gone('[data-testid=search-dialog]');
    await u.find('[data-testid=task-detail]');
    await u.waitUntil(
      `return [...document.querySelectorAll('[data-testid=task-detail] input')].some((i) => i.value === args[0]);`,
      ['Varnish the gatepost'],
      { what: 'the task in the drawer' },
    );
    await u.press(KEY.Escape);
    await gone('[data-testid=task-detail]');
  });

  test("part of a project note's title and Enter open the note in its project's Notes tab", async () => {
    await search('trelli');
    await u.find(`[data-testid=search-dialog] [data-result=note][data-id="${projectNote.id}"]`);
    await u.press(KEY.Enter);
    await gone('[data-testid=search-dialog]');
    await shown('project');
    assert.equal(await app.session.execute(`return document.querySelector('[data-screen=project]').dataset.projectId;`), project.id);
    await u.waitUntil(`return document.querySelector('[role=tab][aria-selected=true]')?.textContent === 'Notes';`, [], { what: 'the Notes tab' });
    await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === args[0];`, ['Trellis sketches'], {
      what: 'the note open',
    });
  });

  test('a note without a project opens on the notes screen', async () => {
    await search('compost');
    await u.find(`[data-testid=search-dialog] [data-result=note][data-id="${looseNote.id}"]`);
    await u.press(KEY.Enter);
    await shown('notes');
    await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === args[0];`, ['Compost ratios'], {
      what: 'the note open',
    });
  });
});
