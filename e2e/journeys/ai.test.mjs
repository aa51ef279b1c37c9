// The page's AI buttons against a model of our own: a small OpenAI-style server on the loopback
// address that the app reaches through the "custom" provider. Today's "What's next?" shows the
// model's pick, and "Break this down" in the task drawer adds the model's sub-tasks.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch, closeAfter } from '../lib/app.mjs';
import { restoreModel, startChatModel, useChatModel } from '../lib/model.mjs';
import { ui } from '../lib/ui.mjs';

let app;
let u;
let model;
const requests = [];
let pickTitle = '';
const created = [];
let saved = {};

const row = (title) => `[data-testid=task-row][data-title="${title}"]`;

/** Answers chat completions as the service does; the answer depends on the instruction given. */
function startModel() {
  return startChatModel((system, user, request) => {
    requests.push(request);
    let content = 'Nothing to say.';
    if (system.includes('TASK_ID|Reason')) {
      // Pick the task the test named, by the id the page listed for it.
      const line = user.split('\n').find((l) => l.endsWith(`· ${pickTitle}`));
      const id = line ? line.slice(1, line.indexOf(']')) : 'missing';
      content = `${id}|It unblocks the rest of the week.`;
    } else if (system.includes('sub-tasks')) {
      content = '- Pick a venue\n- Send the invitations\n\n* Order the food\n';
    }
    return content;
  });
}

before(async () => {
  model = await startModel();
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  saved = await useChatModel(app, u, model);
});
after(() =>
  closeAfter(
    app,
    async () => {
      // Journeys share one data folder: leave it as it was found.
      if (u) {
        for (const id of created) {
          for (const child of await u.invokeOk('list_task_children', { parentId: id })) await u.invokeOk('delete_task', { id: child.id });
          await u.invokeOk('delete_task', { id });
        }
        await restoreModel(app, u, saved);
      }
    },
    async () => {
      await new Promise((resolve) => model?.close(resolve));
    },
  ),
);

async function openToday() {
  await u.navigate('today');
  await u.waitUntil(`return document.querySelectorAll('[data-screen=today]').length === 1;`, [], { what: 'the Today screen' });
}

describe('AI buttons', { concurrency: false }, () => {
  test("What's next on Today shows the model's pick", async () => {
    const [project] = await u.invokeOk('list_projects', { includeArchived: false });
    for (const title of ['Answer the AI mail', 'Plan the AI offsite', 'File the AI receipts']) {
      const task = await u.invokeOk('create_task', { input: { project_id: project.id, title, scheduled_for_date: 'today' } });
      created.push(task.id);
    }
    pickTitle = 'Plan the AI offsite';
    await openToday();
    await u.find(row('File the AI receipts'));

    await u.click('button[title="AI actions"]');
    await u.clickText('[role=menuitem]', "What's next?");
    const card = await u.waitUntil(
      `const c = document.querySelector('[data-testid=whats-next]'); return c ? c.textContent : null;`,
      [],
      { what: "the what's-next card" },
    );
    assert.match(card, /Plan the AI offsite/);
    assert.match(card, /It unblocks the rest of the week\./);

    const asked = requests.at(-1);
    assert.equal(asked.url, '/v1/chat/completions');
    assert.equal(asked.body.model, 'loopback-model');
    assert.match(asked.body.messages[1].content, /\[[^\]]+\] P3 · \?m · .* · Answer the AI mail/);
    assert.match(asked.body.messages[1].content, /Current time: \d\d:\d\d$/);

    await u.click('[data-testid=whats-next] button[aria-label=Dismiss]');
    await u.waitUntil(`return document.querySelector('[data-testid=whats-next]') === null;`);
  });

  test('Break this down adds the sub-tasks the model proposes', async () => {
    await openToday();
    await u.click(`${row('Plan the AI offsite')} [data-testid=task-title]`);
    await u.find('[data-testid=task-detail]');
    await u.clickText('[data-testid=task-detail] button', 'Break this down');
    const parent = (await u.invokeOk('list_tasks', { filter: {} })).find((t) => t.title === 'Plan the AI offsite');
    let titles = [];
    for (const end = Date.now() + 15000; titles.length < 3 && Date.now() < end; await sleep(100)) {
      titles = (await u.invokeOk('list_task_children', { parentId: parent.id })).map((t) => t.title);
    }
    assert.deepEqual([...titles].sort(), ['Order the food', 'Pick a venue', 'Send the invitations']);
    await u.waitUntil(
      `return [...document.querySelectorAll('[data-testid=task-detail] *')].some((e) => e.textContent === 'Send the invitations');`,
      [],
      { what: 'the sub-tasks in the drawer' },
    );
  });
});
