// Screens that stay current: with the Notes or the Habits screen open, a note or a check-in made
// by another window (as the co-pilot or the capture popover do) shows up without leaving it.
import { after, before, describe, test } from 'node:test';

import { launch, closeAfter } from '../lib/app.mjs';
import { today } from '../lib/days.mjs';
import { ui } from '../lib/ui.mjs';

let app;
let u;
let seenBefore = null;
const made = { notes: [], habits: [] };
const suffix = Math.random().toString(36).slice(2, 7);

/** A command sent from the capture popover's page: not the main window's own. */
async function fromElsewhere(cmd, args) {
  const answer = await app.inWindow('capture', () => app.invoke(cmd, args));
  if (answer.err !== undefined) throw new Error(`${cmd} failed: ${JSON.stringify(answer.err)}`);
  return answer.ok;
}

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  seenBefore = await u.skipTutorials('notes', 'habits');
});

after(() =>
  closeAfter(
    app,
    async () => {
      if (app) {
        for (const id of made.notes) await app.invoke('delete_note', { id });
        for (const id of made.habits) await app.invoke('delete_habit', { id });
        await u.restoreTutorials(seenBefore);
      }
    },
  ),
);

describe('screens that stay current', { concurrency: false }, () => {
  test('a note saved by another window appears in the open Notes list, and a change to it follows', async () => {
    await u.show('notes');
    const title = `From elsewhere ${suffix}`;
    const note = await fromElsewhere('create_note', { input: { project_id: null, title, content: 'first words' } });
    made.notes.push(note.id);
    await u.waitUntil(`return document.querySelector('[data-note="' + args[0] + '"]')?.textContent.includes(args[1]) ?? false;`, [note.id, title], {
      what: 'the new note in the list',
    });
    // Opened and left untouched, it follows a change made elsewhere.
    await u.click(`[data-note="${note.id}"]`);
    await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === args[0];`, [title]);
    await fromElsewhere('update_note', { id: note.id, patch: { title: `${title} renamed` } });
    await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === args[0];`, [`${title} renamed`], {
      what: 'the open note renamed',
    });
  });

  test('a habit checked in by another window is ticked on the open Habits screen', async () => {
    await u.show('habits');
    const name = `Stretch ${suffix}`;
    const habit = await fromElsewhere('create_habit', { input: { name, color: '#22C55E', frequency: 'daily' } });
    made.habits.push(habit.id);
    await u.waitUntil(`return document.querySelector('[data-testid=habit-row][data-habit="' + args[0] + '"]') !== null;`, [name], {
      what: 'the new habit listed',
    });
    await fromElsewhere('checkin_habit', { habitId: habit.id, date: today() });
    await u.waitUntil(
      `return document.querySelector('[data-habit="' + args[0] + '"] button[data-date="' + args[1] + '"]')?.getAttribute('aria-pressed') === 'true';`,
      [name, today()],
      { what: "today's box ticked" },
    );
  });
});
