// Quick capture in the real app under Xvfb: text put on the X clipboard (with xclip) opens the
// popover next to the pointer; "Save as task" finishes in the main window's task form and the task
// is in Today. The same text copied again does not reopen it; a new copy right after a dismissal
// does. A long copy gets its title from the model. The popover's page places only its own window.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';

import { launch, closeAfter } from '../lib/app.mjs';
import { GLYPHS, glyph, readsLeftToRight } from '../lib/glyphs.mjs';
import { restoreModel, startChatModel, useChatModel } from '../lib/model.mjs';
import { ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

const MODEL_TITLE = 'Book the team offsite venue';

let app;
let u;
let model;
let saved = {};
const titleRequests = [];

const row = (title) => `[data-testid=task-row][data-title="${title}"]`;

/**
 * Puts `text` on the X clipboard; xclip keeps serving it from a process of its own, which must not
 * hold this file's output open (the runner would wait for it after the last test).
 */
function copy(text, { reads } = {}) {
  return new Promise((resolve, reject) => {
    // With `reads`, xclip stays and ends once that many readers (the app's watcher) have taken the
    // text: the sign that the watcher has seen it that often.
    const args = reads ? ['-selection', 'clipboard', '-quiet', '-loops', String(reads)] : ['-selection', 'clipboard', '-i'];
    const p = spawn('xclip', args, { stdio: ['pipe', 'ignore', 'ignore'] });
    const timer = reads
      ? setTimeout(() => {
          p.kill();
          reject(new Error(`timed out waiting for the watcher to read ${JSON.stringify(text.slice(0, 30))} ${reads} times`));
        }, 15000)
      : undefined;
    p.on('error', reject);
    p.on('exit', (code) => {
      clearTimeout(timer);
      if (code === 0) resolve();
      else reject(new Error(`xclip exited with ${code}`));
    });
    p.stdin.end(text);
  });
}

const captureVisible = async () => (await app.invoke('plugin:window|is_visible', { label: 'capture' })).ok === true;

/** What the main page heard of "capture:open", in order. */
let opensHeard;

/** Waits until the popover is up with `text` and answers what its page shows. */
async function popoverShowing(text) {
  await until(`the popover with ${JSON.stringify(text.slice(0, 30))}`, async () => (await opensHeard()).includes(text) && (await captureVisible()));
  return app.inWindow('capture', () =>
    u.waitUntil(
      `const p = document.querySelector('[data-testid=capture-popover]');
       const preview = document.querySelector('[data-testid=capture-preview]');
       return p && preview && p.dataset.text === args[0] ? preview.textContent : null;`,
      [text],
      { what: 'the popover page with the text' },
    ),
  );
}

/**
 * Dismisses the popover and waits until it is hidden and its page has seen the focus go. Without
 * a window manager (Xvfb) the next showing is never given the focus, so a loss of the last one
 * that reaches the page only after the next copy opened it would hide that one; on a desktop the
 * new showing's focus cancels it.
 */
async function dismissPopover() {
  await clickInPopover('Dismiss');
  await until('the popover to close', async () => !(await captureVisible()));
  // The page hides itself a moment (60 ms) after losing the focus: a timer of the same length set
  // after the loss fires after that one, and a call of the page's own that comes back after it
  // shows the hide has reached the back end.
  await app.inWindow('capture', async () => {
    await u.waitUntil('return !document.hasFocus();', [], { what: 'the popover page without the focus' });
    await app.session.executeAsync('setTimeout(arguments[0], 60);');
    await app.settle();
  });
}

/** Clicks a button of the popover by its accessible name. */
function clickInPopover(name) {
  return app.inWindow('capture', () => u.click(`button[aria-label="${name}"]`));
}

async function createFromDialog(expectedTitle) {
  const input = await app.session.waitForElement('input[placeholder="Task title"]');
  await until('the seeded title', async () => (await app.session.cmd('GET', `/element/${input}/property/value`)) === expectedTitle);
  await u.clickText('button', 'Create task');
  return until('the task', async () => (await u.invokeOk('list_tasks', { filter: {} })).find((t) => t.title === expectedTitle));
}

before(async () => {
  model = await startChatModel((system, user) => {
    if (system.includes('task title')) {
      titleRequests.push(user);
      return MODEL_TITLE;
    }
    return user;
  });
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  saved = await useChatModel(app, u, model);
  opensHeard = await app.hear('capture:open');
});

after(() =>
  closeAfter(
    app,
    async () => {
      if (u) {
        for (const t of await u.invokeOk('list_tasks', { filter: {} }))
          if (t.title.startsWith('Capture ') || t.title === MODEL_TITLE) await u.invokeOk('delete_task', { id: t.id });
        await restoreModel(app, u, saved);
      }
    },
    async () => {
      await new Promise((resolve) => model?.close(resolve));
    },
  ),
);

describe('quick capture', { concurrency: false }, () => {
  test('a copied line opens the popover; Save as task lands it in Today', async () => {
    const text = 'Capture the plumber call';
    await copy(`  ${text}\n`);
    assert.equal(await popoverShowing(text), text);

    await clickInPopover('Save as task');
    await until('the popover to close', async () => !(await captureVisible()));
    const task = await createFromDialog(text);
    assert.equal(task.notes, null);
    const inbox = (await u.invokeOk('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
    assert.equal(task.project_id, inbox.id);

    await u.show('today');
    await u.find(row(text));
  });

  test('the same text copied again does not reopen the popover', async () => {
    const before = (await opensHeard()).length;
    // The watcher reads the same text again once it changes hands; then a different one shows it works.
    await copy('  Capture the plumber call\n', { reads: 1 });
    await copy('Capture something else');
    await popoverShowing('Capture something else');
    assert.deepEqual((await opensHeard()).slice(before), ['Capture something else']);
    await dismissPopover();
  });

  test('a new copy right after dismissing opens the popover again', async () => {
    await copy('Capture first copy');
    await popoverShowing('Capture first copy');
    // The click answers before the app has hidden the popover: a copy seen before that would be
    // shown in the popover on its way out, and handled with it.
    await dismissPopover();
    await copy('Capture second copy');
    assert.equal(await popoverShowing('Capture second copy'), 'Capture second copy');
    await dismissPopover();
  });

  test('a long copy becomes a task titled by the model, with the text as its notes', async () => {
    const text =
      'Capture: we need somewhere for the whole team to meet in spring, about twenty people, two days, near a station.';
    await copy(text);
    assert.equal(await popoverShowing(text), `${text.slice(0, 48)}…`);
    await clickInPopover('Save as task');
    const task = await createFromDialog(MODEL_TITLE);
    assert.equal(task.notes, text);
    assert.deepEqual(titleRequests, [text]);
    await u.show('today');
    await u.find(row(MODEL_TITLE));
  });

  test('a right-to-left copy starts at the right of the preview and is cut at its end, on the left, in both themes', async () => {
    const texts = [
      'שלום עולם — קנה חלב 2L ולחם טרי לכל השבוע הקרוב עם הילדים והחברים',
      'مرحبا بالعالم، نحتاج إلى مكان يجتمع فيه الفريق كله في الربيع ١٢٣',
    ];
    for (const mode of ['dark', 'light']) {
      // The popover takes the stored theme each time it opens.
      await app.session.execute(`localStorage.setItem('theme.mode', arguments[0]);`, mode);
      for (const [i, text] of texts.entries()) {
        await copy(text);
        await popoverShowing(text);
        await app.inWindow('capture', async () => {
          const drawn = await u.waitUntil(GLYPHS, ['[data-testid=capture-preview]', text.slice(0, 4)], { what: 'the preview drawn' });
          // The first letter at the preview's right edge; what shows inside it is the text's start.
          const first = glyph(drawn, text[0]);
          assert.ok(first.right <= drawn.box.right + 0.5 && first.right > drawn.box.right - 16, JSON.stringify({ first, box: drawn.box }));
          const inside = drawn.glyphs.filter((g) => g.left >= drawn.box.left - 0.5 && g.right <= drawn.box.right + 0.5);
          const shown = inside.map((g) => g.ch).join('');
          assert.ok(text.startsWith(shown) && shown.length > 8 && shown.length < 40, `shown: ${JSON.stringify(shown)}`);
          assert.ok(inside.every((g, n) => n === 0 || g.left < inside[n - 1].left), 'read right to left');
          assert.equal(drawn.direction, 'rtl');
          await app.screenshot(`capture-rtl-${i}-${mode}`);
        });
        await dismissPopover();
      }
    }
    await app.session.execute(`localStorage.setItem('theme.mode', 'dark');`);
  });

  test('a direction override in a copy ends with the text: the "…" after the cut stays at its end', async () => {
    const text = 'Invoice_\u202Efdp.exe is attached, please look at it before the meeting';
    await copy(text);
    await popoverShowing(text);
    await app.inWindow('capture', async () => {
      const drawn = await u.waitUntil(GLYPHS, ['[data-testid=capture-preview]', 'Invoice_'], { what: 'the preview drawn' });
      assert.ok(readsLeftToRight(drawn, 'Invoice_'));
      const ellipsis = glyph(drawn, '…');
      assert.ok(drawn.glyphs.every((g) => g.left <= ellipsis.left), JSON.stringify(drawn.glyphs.map((g) => [g.ch, Math.round(g.left)])));
    });
    await dismissPopover();
  });

  test('the result window shows a skill answer as Markdown and saves it as a task', async () => {
    const result = '**Capture bold** answer with the list of what to do next:\n\n- one\n- two';
    assert.deepEqual(await app.invoke('show_result', { source: 'Capture source text', result, label: 'Summarize' }), { ok: null });
    await until('the result window', async () => (await app.invoke('plugin:window|is_visible', { label: 'result' })).ok);
    await app.inWindow('result', async () => {
      const shown = await u.waitUntil(
        `const b = document.querySelector('[data-testid=result-body]');
         return b && { bold: b.querySelector('strong')?.textContent, items: b.querySelectorAll('li').length,
                       source: document.querySelector('[data-testid=result-source]').textContent,
                       label: document.querySelector('[data-testid=result-label]').textContent };`,
      );
      assert.deepEqual(shown, { bold: 'Capture bold', items: 2, source: 'Capture source text', label: 'Summarize' });
      await u.clickText('button', 'Task');
    });
    await until('the result window to close', async () => !(await app.invoke('plugin:window|is_visible', { label: 'result' })).ok);
    const task = await until('the task', async () => (await u.invokeOk('list_tasks', { filter: {} })).find((t) => t.notes === result));
    assert.equal(task.title, MODEL_TITLE);
  });

  test('the popover page places its own window and no other', async () => {
    await app.inWindow('capture', async () => {
      assert.deepEqual(await app.invoke('plugin:window|set_size', { width: 420, height: 104 }), { ok: null });
      const monitor = (await app.invoke('plugin:window|current_monitor')).ok;
      assert.ok(monitor.size.width > 0 && monitor.scale_factor >= 1, JSON.stringify(monitor));
      assert.ok('x' in (await app.invoke('plugin:window|outer_position')).ok);
      assert.deepEqual(await app.invoke('plugin:window|set_position', { label: 'main', x: 0, y: 0 }), {
        err: 'a page may only place its own window',
      });
    });
    assert.deepEqual(await app.invoke('plugin:window|set_size', { width: 0, height: 10 }), {
      err: 'set_size needs a width and height between 1 and 100000',
    });
  });
});
