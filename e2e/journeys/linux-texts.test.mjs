// A Linux desktop's words on every screen: key combinations read "Ctrl+Shift+P", never Mac key
// glyphs, and no text sends the user to another system's settings. Right-to-left titles are laid
// out right to left.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { KEY, ui } from '../lib/ui.mjs';

let app;
let u;
let project;

const SCREENS = [
  'dashboard', 'today', 'upcoming', 'inbox', 'board', 'reports', 'notes', 'archived', 'settings',
  'habits', 'skills', 'copilot', 'coffee', 'system', 'keychain', 'recurring', 'planner',
];

const FOREIGN = /[⌘⇧⌥⌃]|\bCmd\b|macOS|Full Disk Access|System Settings|Apple Silicon|iMessage|power assertion|\bLync\b/;

/** The page's text as shown, with the words held in placeholders, titles and accessible names. */
const pageWords = () =>
  app.session.execute(
    `const attrs = [...document.querySelectorAll('[placeholder], [title], [aria-label]')].flatMap((e) =>
       ['placeholder', 'title', 'aria-label'].map((a) => e.getAttribute(a)).filter(Boolean));
     return [document.body.innerText, ...attrs].join('\\n');`,
  );

/** The lines of the page's words that a Linux user should not meet. */
async function foreignLines() {
  return (await pageWords()).split('\n').filter((line) => FOREIGN.test(line));
}

/**
 * From now on, every such line the page draws at any time (a part drawn after its screen showed,
 * a tooltip, a toast), with the screen it was drawn on; `drawnForeign` answers and forgets them.
 */
const watchForeign = () =>
  app.session.execute(
    `const foreign = new RegExp(arguments[0]);
     // Watching this page already: start over.
     if (window.__foreignDrawn) return void window.__foreignDrawn.splice(0);
     window.__foreignDrawn = [];
     const look = (text) => {
       for (const line of String(text ?? '').split('\\n'))
         if (foreign.test(line)) window.__foreignDrawn.push((document.querySelector('[data-screen]')?.dataset.screen ?? '?') + ': ' + line);
     };
     const words = ['placeholder', 'title', 'aria-label'];
     const scan = (node) => {
       if (node.nodeType === Node.TEXT_NODE) return look(node.data);
       if (node.nodeType !== Node.ELEMENT_NODE) return;
       look(node.textContent);
       for (const e of [node, ...node.querySelectorAll('[placeholder], [title], [aria-label]')]) for (const a of words) look(e.getAttribute(a));
     };
     new MutationObserver((records) => {
       for (const r of records) {
         if (r.type === 'childList') r.addedNodes.forEach(scan);
         else if (r.type === 'characterData') look(r.target.data);
         else look(r.target.getAttribute(r.attributeName));
       }
     }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: words });`,
    FOREIGN.source,
  );
const drawnForeign = () => app.session.execute('return window.__foreignDrawn.splice(0);');

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  await u.skipTutorials('today', 'notes', 'recurring', 'reports', 'planner', 'habits', 'settings');
  project = await u.invokeOk('create_project', { input: { name: 'Allotment', color: '#22C55E' } });
  await u.invokeOk('create_task', { input: { project_id: project.id, title: 'Turn the compost' } });
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
});

after(async () => {
  await app?.close();
});

const HEBREW = 'שלום עולם — קנה חלב 2L';
const ARABIC = 'حديقة ١٢٣';

describe('Linux texts', () => {
  test('right-to-left titles and project names are laid out right to left, in both themes', async () => {
    const rtl = await u.invokeOk('create_project', { input: { name: ARABIC, color: '#3B82F6' } });
    const t = await u.invokeOk('create_task', {
      input: { project_id: rtl.id, title: HEBREW },
    });
    try {
      for (const mode of ['dark', 'light']) {
        await u.inTheme(mode);
        await u.show('project', `project/${rtl.id}`);
        const dirs = await u.waitUntil(
          `const title = [...document.querySelectorAll('[data-testid=task-title], [data-testid=card-title]')].find((e) => e.textContent === args[0]);
           const name = [...document.querySelectorAll('[dir=auto]')].find((e) => e.textContent === args[1]);
           return title && name ? [getComputedStyle(title).direction, getComputedStyle(name).direction] : null;`,
          [HEBREW, ARABIC],
          { what: 'the right-to-left title and project name' },
        );
        assert.deepEqual(dirs, ['rtl', 'rtl']);
        await u.still(); // the screen's fade-in, for the picture
        await app.screenshot(`rtl-project-${mode}`);
      }
    } finally {
      await u.invokeOk('delete_task', { id: t.id });
      await u.invokeOk('update_settings', { patch: { 'theme.mode': 'dark' } });
    }
  });

  test('right-to-left text on Home, the planner, a note, habits and the project header, in both themes', async () => {
    const proj = await u.invokeOk('create_project', { input: { name: 'פרויקט הבית 2L', color: '#22C55E' } });
    const made = [];
    for (const title of ['לקנות חלב 2L ומים לכל השבוע הקרוב עם הילדים', 'شراء الخبز ١٢٣', 'להתקשר לרופא 2L']) {
      made.push(await u.invokeOk('create_task', { input: { project_id: proj.id, title, scheduled_for_date: 'today', estimated_minutes: 30 } }));
    }
    const habit = await u.invokeOk('create_habit', { input: { name: 'ריצה בבוקר 5K' } });
    const note = await u.invokeOk('create_note', {
      input: { project_id: proj.id, title: 'רשימת קניות 2L', content: '# קניות לשבוע\n\nפסקה בעברית עם English באמצע 2L.\n\n- [ ] חלב 2L\n- [x] לחם\n- פריט רגיל\n\nمرحبا بالعالم ١٢٣\n' },
    });
    // The direction the engine gives the first element showing `text`, and how it is isolated.
    const layout = (text) =>
      u.waitUntil(
        `const el = [...document.querySelectorAll('body *')].find((e) => e.children.length === 0 && e.textContent.trim() === args[0]);
         if (!el) return null;
         const own = el.closest('[dir=auto], bdi') ?? el;
         const s = getComputedStyle(own);
         return [s.direction, s.unicodeBidi];`,
        [text],
        { what: `"${text}" on the page` },
      );
    try {
      for (const mode of ['dark', 'light']) {
        await u.inTheme(mode);

        await u.show('dashboard');
        assert.deepEqual(await layout('פרויקט הבית 2L'), ['rtl', 'isolate']);
        assert.deepEqual(await layout('شراء الخبز ١٢٣'), ['rtl', 'isolate']);
        await u.still();
        await app.screenshot(`rtl-home-${mode}`);

        await u.show('habits');
        assert.deepEqual(await layout('ריצה בבוקר 5K'), ['rtl', 'isolate']);
        await u.still();
        await app.screenshot(`rtl-habits-${mode}`);

        await u.show('planner');
        assert.equal((await layout('להתקשר לרופא 2L'))[0], 'rtl');
        await u.still();
        await app.screenshot(`rtl-planner-${mode}`);

        await u.show('project', `project/${proj.id}`);
        assert.equal((await layout('פרויקט הבית 2L'))[0], 'rtl');
        await u.still();
        await app.screenshot(`rtl-project-header-${mode}`);

        await app.session.execute(
          `window.dispatchEvent(new CustomEvent('nav:open-note', { detail: { id: arguments[0], project_id: arguments[1] } }));`,
          note.id,
          proj.id,
        );
        await u.waitUntil(`return document.querySelector('.cm-line') !== null;`, [], { what: 'the note editor' });
        await app.session.execute(`[...document.querySelectorAll('button[title="Split"]')][0]?.click();`);
        const lines = await u.waitUntil(
          `const lines = [...document.querySelectorAll('.cm-line')].filter((l) => /[\u0590-\u06FF]/.test(l.textContent));
           const item = document.querySelector('[data-testid=note-preview] li.task-list-item');
           if (lines.length < 3 || !item) return null;
           const box = item.querySelector('input').getBoundingClientRect();
           const r = item.getBoundingClientRect();
           return { lines: lines.map((l) => getComputedStyle(l).direction), item: getComputedStyle(item).direction, boxAtRight: box.left > r.left + r.width / 2 };`,
          [],
          { what: 'the note in the editor and the preview' },
        );
        assert.ok(lines.lines.every((d) => d === 'rtl'), JSON.stringify(lines));
        assert.equal(lines.item, 'rtl');
        assert.ok(lines.boxAtRight, "the checklist's box at the right of its Hebrew item");
        await u.still();
        await app.screenshot(`rtl-note-${mode}`);
      }
    } finally {
      for (const t of made) await u.invokeOk('delete_task', { id: t.id }).catch(() => {});
      await u.invokeOk('delete_habit', { id: habit.id }).catch(() => {});
      await u.invokeOk('delete_note', { id: note.id }).catch(() => {});
      await u.invokeOk('update_settings', { patch: { 'theme.mode': 'dark' } });
    }
  });

  test("a right-to-left title reads right to left in the fields it is written in: the note's title, the task's, Today's adder, search and quick capture", async () => {
    const note = await u.invokeOk('create_note', { input: { title: ARABIC, content: '' } });
    const t = await u.invokeOk('create_task', { input: { project_id: project.id, title: HEBREW, scheduled_for_date: 'today' } });
    // The field's direction once it holds the text.
    const direction = (css) =>
      u.waitUntil(`const el = document.querySelector(args[0]); return el?.value ? getComputedStyle(el).direction : null;`, [css], { what: `the text in ${css}` });
    const found = {};
    try {
      await u.show('notes');
      await u.click(`[data-note="${note.id}"]`);
      await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === args[0];`, [ARABIC], { what: 'the note open' });
      found.note = await direction('input[aria-label="Note title"]');

      await u.show('today');
      await u.click(`[data-testid=task-row][data-title="${HEBREW}"] [data-testid=task-title]`);
      await u.find('[data-testid=task-detail]');
      found.task = await direction('[data-testid=task-detail] input[aria-label="Title"]');
      await u.press(KEY.Escape);
      await u.waitUntil(`return !document.querySelector('[data-testid=task-detail]');`, [], { what: 'the task closed' });

      // Today's adder, while the title is typed.
      const adder = await u.type('[data-testid=inline-adder] input[aria-label="Add a task"]', HEBREW.split(' ')[0]);
      found.adder = await direction('[data-testid=inline-adder] input[aria-label="Add a task"]');
      await app.session.cmd('POST', `/element/${adder}/clear`, {});

      await u.chord(KEY.Control, 'f');
      await u.type('[data-testid=search-dialog] input', HEBREW.split(' ')[0]);
      found.search = await direction('[data-testid=search-dialog] input');
      await u.press(KEY.Escape);
      await u.waitUntil(`return !document.querySelector('[data-testid=search-dialog]');`, [], { what: 'search closed' });

      await u.invokeOk('plugin:event|emit', { event: 'quick:capture', payload: null });
      const capture = 'input[placeholder^="Type a task"]';
      await u.type(capture, HEBREW.split(' ')[0]);
      found.capture = await direction(capture);
      await u.press(KEY.Escape);
      await u.waitUntil(`return !document.querySelector(args[0]);`, [capture], { what: 'quick capture closed' });
    } finally {
      await u.invokeOk('delete_task', { id: t.id });
      await u.invokeOk('delete_note', { id: note.id });
    }
    assert.deepEqual(found, { note: 'rtl', task: 'rtl', adder: 'rtl', search: 'rtl', capture: 'rtl' });
  });

  test('no screen shows Mac key glyphs or another system\'s settings', async () => {
    await watchForeign();
    const found = {};
    // Each screen is looked at once what it asked for has come and been drawn.
    for (const kind of SCREENS) {
      await u.show(kind);
      await app.settle();
      const lines = await foreignLines();
      if (lines.length) found[kind] = lines;
    }
    await u.show('project', `project/${project.id}`);
    await app.settle();
    const lines = await foreignLines();
    if (lines.length) found.project = lines;
    assert.deepEqual(found, {});
    assert.deepEqual(await drawnForeign(), []);
  });

  test('every settings section reads as Linux', async () => {
    await watchForeign();
    await u.show('settings');
    const sections = await app.session.execute(
      `return [...document.querySelectorAll('nav[aria-label="Settings sections"] button')].map((b) => b.textContent.trim());`,
    );
    assert.ok(sections.includes('Shortcuts'), JSON.stringify(sections));
    const found = {};
    for (const label of sections) {
      await u.clickText('nav[aria-label="Settings sections"] button', label);
      await u.waitUntil(`return [...document.querySelectorAll('h2')].some((h) => h.textContent.includes(args[0]));`, [label], {
        what: `the ${label} section`,
      });
      await app.settle();
      const lines = await foreignLines();
      if (lines.length) found[label] = lines;
    }
    assert.deepEqual(found, {});
    assert.deepEqual(await drawnForeign(), []);
    await u.clickText('nav[aria-label="Settings sections"] button', 'Shortcuts');
    const keys = await u.waitUntil(
      `const k = [...document.querySelectorAll('[data-screen=settings] kbd')].map((e) => e.textContent);
       return k.length ? k : null;`,
    );
    assert.deepEqual(keys, ['Super+Shift+B', 'Super+Shift+N', 'Ctrl+Shift+P', 'Ctrl+F', 'Ctrl+K', 'Ctrl+=', 'Ctrl+-', 'Ctrl+0']);
    // No capture shortcut is grabbed until one is chosen: none is shown, nor a Reset of it.
    const capture = await app.session.execute(
      `return document.querySelector('[data-screen=settings] button[aria-label="Record new shortcut"]').textContent;`,
    );
    assert.equal(capture, 'Not set');
    assert.equal(
      await app.session.execute(`return [...document.querySelectorAll('[data-screen=settings] button')].some((b) => b.textContent === 'Reset');`),
      false,
    );
  });

  test('the palette names its key as Ctrl+Shift+P and lists none in glyphs', async () => {
    await watchForeign();
    await u.show('today');
    await u.chord(KEY.Control, KEY.Shift, 'p');
    const input = '[data-testid=command-palette] input';
    await u.find(input);
    const placeholder = await app.session.execute(`return document.querySelector(arguments[0]).placeholder;`, input);
    assert.equal(placeholder, 'Type a command…  Ctrl+Shift+P');
    assert.deepEqual(await foreignLines(), []);
    assert.deepEqual(await drawnForeign(), []);
    const chat = await app.session.execute(
      `return [...document.querySelectorAll('[data-testid=command-palette] *')].some((e) => e.textContent.trim() === 'Ctrl+K');`,
    );
    assert.ok(chat, 'the chat item shows Ctrl+K');
    await u.press(KEY.Escape);
  });
});
