// The main window as a person uses it: the first screen, the project dialog, the task forms,
// quick capture, settings that outlive a reload, and failures shown in a toast.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import { basename, join } from 'node:path';

import { launch } from '../lib/app.mjs';
import { ui } from '../lib/ui.mjs';

const ENTER = '\uE007';
let app;
let u;

async function until(what, fn, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const find = (xpath) => app.session.cmd('POST', '/element', { using: 'xpath', value: xpath }).then((v) => Object.values(v)[0]);
const waitX = (xpath) =>
  until(xpath, () => find(xpath).catch((e) => (e.error === 'no such element' ? null : Promise.reject(e))));
// A dialog that is still fading out may cover the target for a moment.
const click = (xpath) =>
  until(`a click on ${xpath}`, async () => {
    try {
      await app.session.cmd('POST', `/element/${await waitX(xpath)}/click`, {});
      return true;
    } catch (e) {
      if (e.error === 'element click intercepted') return false;
      throw e;
    }
  });
const type = async (xpath, text) => app.session.cmd('POST', `/element/${await waitX(xpath)}/value`, { text });
const button = (label) => `//button[normalize-space(.)='${label}' or @aria-label='${label}' or (not(@aria-label) and @title='${label}')]`;
const pageText = () => app.session.execute('return document.body.innerText');
const toasts = () =>
  app.session.execute(`return [...document.querySelectorAll('[data-testid=toast]')].map((t) => t.innerText)`);
const emit = (event, payload) => app.invoke('plugin:event|emit', { event, payload });
const ok = (cmd, args) => app.ok(cmd, args);

async function reload() {
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main] [data-screen]');
}

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main] [data-screen]');
  u = ui(app);
});
after(async () => {
  await app?.close();
});

describe('main window', () => {
  test('the first run starts on the projects with the Inbox', async () => {
    await waitX(`//*[@data-screen='dashboard']//*[normalize-space(.)='Inbox']`);
    for (const entry of ['Projects', 'Notes', 'Settings', 'Create new project', 'New task']) {
      await waitX(button(entry));
    }
  });

  test('a project is created in its dialog and appears', async () => {
    await click(button('Create new project'));
    await type(`//input[@id='project-name']`, 'Garden');
    await click(button('Save'));
    await waitX(`//*[@data-testid='project-card']//*[@data-testid='project-name'][normalize-space(.)='Garden']`);
    const projects = await ok('list_projects', { includeArchived: false });
    assert.ok(projects.some((p) => p.name === 'Garden' && p.color === '#7C5CFF'));
  });

  test('a task is added from the footer form', async () => {
    await click(button('New task'));
    await type(`//input[@placeholder='Task title']`, `Water the plants${ENTER}`);
    const task = await until('the new task', async () =>
      (await ok('list_tasks', { filter: {} })).find((x) => x.title === 'Water the plants'),
    );
    const today = await app.session.execute(
      `const d = new Date(); return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');`,
    );
    assert.equal(task.scheduled_for_date, today);
    assert.equal(task.estimated_minutes, null);
  });

  test('quick capture files a line in the Inbox; the capture form says "Task created"', async () => {
    const inbox = (await ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
    await ok('plugin:event|emit', { event: 'quick:capture', payload: null });
    await type(`//input[@placeholder='Type a task and press Enter…']`, `Call the plumber${ENTER}`);
    const quick = await until('the quick task', async () =>
      (await ok('list_tasks', { filter: {} })).find((x) => x.title === 'Call the plumber'),
    );
    assert.equal(quick.project_id, inbox.id);

    await emit('capture:new_task', { title: 'Reply to Ann', notes: 'copied text', project_id: null });
    await click(button('Create task'));
    await until('the toast', async () => (await toasts()).some((x) => x.includes('Task created')));
    const task = (await ok('list_tasks', { filter: {} })).find((x) => x.title === 'Reply to Ann');
    assert.equal(task.notes, 'copied text');
    assert.equal(task.project_id, inbox.id);
  });

  test('a failed command shows its message in a toast', async () => {
    const doomed = await ok('create_project', { input: { name: 'Doomed' } });
    await emit('project:created', doomed); // the page reloads its projects
    await until('the project in the page', async () => (await pageText()).includes('Doomed'));
    await emit('capture:new_task', { title: 'Orphan', notes: null, project_id: doomed.id });
    await waitX(`//input[@placeholder='Task title']`);
    await ok('delete_project', { id: doomed.id });
    const refusal = await app.invoke('create_task', { input: { project_id: doomed.id, title: 'probe' } });
    assert.ok(refusal.err?.message, JSON.stringify(refusal));
    await click(button('Create task'));
    await until('the failure toast', async () =>
      (await toasts()).some((x) => x.includes(`Create failed: ${refusal.err.message}`)),
    );
    // The dialog stays open with the title for another try.
    await waitX(`//input[@placeholder='Task title']`);
    await app.session.cmd('POST', '/actions', {
      actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }],
    });
  });

  test('settings written in one window are read after a reload', async () => {
    await reload();
    await click(button('Collapse sidebar'));
    await waitX(button('Expand sidebar'));
    // Another window writes through the same back end.
    await app.inWindow('capture', () => app.invoke('update_settings', { patch: { 'theme.mode': 'light' } }));
    await reload();
    await waitX(button('Expand sidebar'));
    await until('the light theme', async () =>
      (await app.session.execute(`return document.documentElement.getAttribute('data-theme')`)) === 'light',
    );
    assert.equal(await app.session.execute(`return localStorage.getItem('theme.mode')`), 'light');
    await click(button('Expand sidebar'));
    await waitX(button('Collapse sidebar'));
  });

  test('screenshots in both themes', async () => {
    const out = process.env.QUILLO_SCREENS_DIR;
    for (const mode of ['dark', 'light']) {
      await ok('update_settings', { patch: { 'theme.mode': mode } });
      await reload();
      await until(`the ${mode} theme`, async () =>
        (await app.session.execute(`return document.documentElement.getAttribute('data-theme')`)) === mode,
      );
      // What the picture shows: the projects with the sidebar beside them, on a ground of the
      // theme's, their names legible on it.
      for (const name of ['Inbox', 'Garden']) await waitX(`//*[@data-screen='dashboard']//*[@data-testid='project-name'][normalize-space(.)='${name}']`);
      for (const entry of ['Projects', 'Notes', 'Settings', 'Collapse sidebar']) await waitX(button(entry));
      await u.still();
      const names = await u.legibility('[data-screen=dashboard] [data-testid=project-name]');
      assert.ok(mode === 'dark' ? names.ground < 0.2 : names.ground > 0.6, `the ${mode} ground: ${JSON.stringify(names)}`);
      assert.ok(names.contrast >= 4.5, `project names legible in ${mode}: ${JSON.stringify(names)}`);
      const shots = [await app.screenshot(`main-${mode}`)];
      // The task form over the window, with its controls and the text it was opened with.
      await emit('capture:new_task', { title: 'Draft the brief', notes: 'Two pages', project_id: null });
      await waitX(button('Create task'));
      await waitX(button('Cancel'));
      await u.still('the task form to be still');
      const form = await app.session.execute(
        `const title = document.querySelector('input[placeholder="Task title"]');
         const dialog = title.closest('[role=dialog]');
         const box = dialog.getBoundingClientRect();
         const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
         return { title: title.value, notes: dialog.querySelector('#capture-notes')?.value, onTop: dialog.contains(top) };`,
      );
      assert.deepEqual(form, { title: 'Draft the brief', notes: 'Two pages', onTop: true });
      const label = await u.legibility('[role=dialog] h2');
      assert.ok(label.contrast >= 4.5, `the form's heading legible in ${mode}: ${JSON.stringify(label)}`);
      shots.push(await app.screenshot(`main-${mode}-task-form`));
      await click(button('Cancel'));
      if (out) {
        mkdirSync(out, { recursive: true });
        for (const file of shots) copyFileSync(file, join(out, basename(file)));
      }
    }
  });
});
