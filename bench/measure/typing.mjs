// Typing, at 20k tasks and 50k notes: key press to painted character (from the key's event in
// the page to the end of the frame that draws it), p95 and p50 of 200 keys a person's pace
// apart, in the note editor with a 200 KB note, in quick add and in the task drawer's title.
import { setTimeout as sleep } from 'node:timers/promises';

import { runIfMain } from './lib/alone.mjs';
import { onScreen, pointerClick, press, screenOf, showScreen, waitFor } from './lib/page.mjs';
import { SETTLE_MS, noteErr } from './lib/setup.mjs';
import { percentile } from './lib/stats.mjs';
import { le, ms } from './lib/table.mjs';

/**
 * Sends `count` key presses through the driver into the focused field, a person's pace apart,
 * and answers, for each, the time from the key's event in the page to the end of the frame that
 * draws its character (the frame's work done: a task queued from its animation frame has run).
 */
export async function keysToPaint(session, count = 200, key = 'x') {
  await session.execute(
    `window.__keyTimes = [];
     window.__keySeen = (e) => {
       const t = e.timeStamp;
       requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - t), 0));
     };
     document.addEventListener('keydown', window.__keySeen, true);`,
  );
  const actions = [];
  for (let i = 0; i < count; i++) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'pause', duration: 60 });
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
  await sleep(500);
  const times = await session.execute(`document.removeEventListener('keydown', window.__keySeen, true); return window.__keyTimes;`);
  return { p50: percentile(times, 50), p95: percentile(times, 95), keys: times.length };
}


/** A note of about 200 KB: headings, paragraphs, lists and links, as a long-kept note grows. */
function longNoteText() {
  const words = 'plan review draft meeting notes budget design launch follow-up summary'.split(' ');
  const parts = [];
  for (let i = 0; parts.join('').length < 200000; i++) {
    parts.push(`## Section ${i}\n\n`);
    for (let p = 0; p < 3; p++) parts.push(`${Array.from({ length: 60 }, (_, w) => words[(i * 7 + p * 3 + w) % words.length]).join(' ')}.\n\n`);
    parts.push(`- [ ] item ${i} one\n- [x] item ${i} two\n- see [[Section ${i}]] and #tag${i % 9}\n\n`);
  }
  return parts.join('');
}

/** The note editor with a 200 KB note, typed into at its end. */
export const typeInEditor = (app) =>
  (async () => {
    const { session } = app;
    const made = await app.invoke('create_note', { input: { title: 'A long kept note', content: longNoteText(), project_id: null } });
    if (!made.ok) throw new Error(JSON.stringify(made.err));
    await session.execute(`window.dispatchEvent(new CustomEvent('nav:open-note', { detail: { id: arguments[0], project_id: null } }));`, made.ok.id);
    if (!(await waitFor(session, `return document.querySelector('input[aria-label="Note title"]')?.value === 'A long kept note' && document.querySelector('[data-testid=markdown-editor] .cm-content');`))) throw new Error('the note did not open');
    await sleep(SETTLE_MS);
    await pointerClick(session, '[data-testid=markdown-editor] .cm-content');
    await press(session, '\uE009', '\uE010');
    await sleep(300);
    return keysToPaint(session);
  })().catch(noteErr('the note editor'));

/** Quick add, as the capture shortcut opens it. */
export const typeInQuickAdd = (app) =>
  (async () => {
    const { session } = app;
    await press(session, '\uE00C');
    await showScreen(session, screenOf('today'), false);
    await app.invoke('plugin:event|emit', { event: 'quick:capture', payload: null });
    if (!(await waitFor(session, `return document.activeElement?.placeholder?.startsWith('Type a task');`))) throw new Error('quick add did not open');
    await sleep(300);
    const k = await keysToPaint(session);
    await press(session, '\uE00C');
    return k;
  })().catch(noteErr('quick add'));

/** The task drawer's title. */
export const typeInDrawer = ({ session }) =>
  (async () => {
    await onScreen(session, 'today');
    await sleep(500);
    await pointerClick(session, '[data-screen=today] [data-testid=task-list] [data-testid=task-title]');
    if (!(await waitFor(session, `return document.querySelector('input[aria-label="Title"]');`))) throw new Error('the task drawer did not open');
    await pointerClick(session, 'input[aria-label="Title"]');
    await press(session, '\uE010');
    await sleep(300);
    const k = await keysToPaint(session);
    await press(session, '\uE00C');
    return k;
  })().catch(noteErr('the task drawer'));

export const TYPING = [
  ['the note editor, a 200 KB note', 'editor'],
  ['quick add', 'quickAdd'],
  ["the task drawer's title", 'drawer'],
];

export default {
  name: 'typing',
  needs: () => ({ interaction: { editor: true, quickAdd: true, drawer: true } }),
  rows({ typed }, t) {
    for (const [what, key] of TYPING) {
      const k = typed[key];
      t.row(`20k: key press to painted character, ${what}, p95 of ${k?.keys ?? '-'}`, ms(k?.p95), `p50 ${ms(k?.p50)}`, '', '<= 16 ms', le(k?.p95, 16));
    }
  },
};

runIfMain(import.meta.url, 'typing');
