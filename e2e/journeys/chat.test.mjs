// The co-pilot chat against a model of our own that streams like the service: Ctrl+K opens the
// drawer, a message gets a streamed reply, and a turn in which the model calls a tool shows a
// proposal card; applying it adds the task to Today and Undo takes it away again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch, closeAfter } from '../lib/app.mjs';
import { restoreModel, startScriptedChatModel, useChatModel } from '../lib/model.mjs';
import { KEY, ui } from '../lib/ui.mjs';

let app;
let u;
let model;
let saved = {};
let projectName = '';
const TASK = 'Call Acme about the renewal';

const lastUserText = (body) => {
  const users = body.messages.filter((m) => m.role === 'user');
  return String(users.at(-1)?.content ?? '');
};

/** The model's side of each turn, chosen by what the user last said. */
function startModel() {
  return startScriptedChatModel((body) => {
    if (lastUserText(body).includes('whole report')) return { text: ['The report begins', ' and then'], finish: 'length' };
    if (lastUserText(body).includes('call Acme')) {
      return {
        text: 'Proposing it now.',
        calls: [{ name: 'create_task', args: { project: projectName, title: TASK, estimated_minutes: 30, scheduled_for: 'today' } }],
      };
    }
    return { text: ['Hello ', 'from the ', 'loopback model.'] };
  });
}

const drawer = '[data-testid=copilot-drawer]';
const modelBubbles = () =>
  app.session.execute(`return [...document.querySelectorAll('${drawer} [data-role=model]')].map((e) => e.textContent.trim());`);

async function say(text) {
  await u.type(`${drawer} textarea`, text);
  await u.press(KEY.Enter);
}

before(async () => {
  model = await startModel();
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  saved = await useChatModel(app, u, model);
  [{ name: projectName }] = await u.invokeOk('list_projects', { includeArchived: false });
});
after(() =>
  closeAfter(
    app,
    async () => {
      // Journeys share one data folder: leave it as it was found.
      if (u) {
        for (const t of await u.invokeOk('list_tasks', { filter: {} })) {
          if (t.title === TASK) await u.invokeOk('delete_task', { id: t.id });
        }
        for (const thread of await u.invokeOk('list_chat_threads', {})) await u.invokeOk('delete_chat_thread', { threadId: thread.id });
        await restoreModel(app, u, saved);
      }
    },
    async () => {
      await new Promise((resolve) => model?.close(resolve));
    },
  ),
);

describe('co-pilot chat', { concurrency: false }, () => {
  test('Ctrl+K opens the chat and a message gets a streamed reply', async () => {
    await u.show('today');
    await u.find('[data-testid=ask-ai]');
    await u.chord(KEY.Control, 'k');
    await u.find(`${drawer} textarea`);
    // The Ask AI button steps aside while the drawer is open.
    await u.waitUntil(`return document.querySelector('[data-testid=ask-ai]') === null;`, [], { what: 'the Ask AI button gone' });

    await say('Say hello');
    await u.waitUntil(
      `return [...document.querySelectorAll(args[0])].some((e) => e.textContent.trim() === 'Hello from the loopback model.' && !e.hasAttribute('data-streaming'));`,
      [`${drawer} [data-role=model]`],
      { what: 'the streamed reply, finished' },
    );
    const asked = model.requests.at(-1);
    assert.equal(asked.stream, true);
    assert.equal(asked.messages[0].role, 'system');
    assert.equal(lastUserText(asked), 'Say hello');
    await u.waitUntil(`return document.querySelector('${drawer} [data-testid=chat-count]')?.textContent === '2 messages';`);

    const [thread] = await u.invokeOk('list_chat_threads', {});
    const stored = await u.invokeOk('get_chat_thread', { threadId: thread.id });
    assert.deepEqual(
      stored.map((m) => [m.role, m.content]),
      [
        ['user', 'Say hello'],
        ['model', 'Hello from the loopback model.'],
      ],
    );
  });

  test('a reply cut at the model\'s length limit says so, as shown and as stored', async () => {
    const note = "Cut short: the answer reached the model's length limit.";
    await say('Write the whole report');
    await u.waitUntil(
      `return [...document.querySelectorAll(args[0])].some((e) => !e.hasAttribute('data-streaming') &&
         e.textContent.includes('The report begins and then') && [...e.querySelectorAll('em')].some((m) => m.textContent === args[1]));`,
      [`${drawer} [data-role=model]`, note],
      { what: 'the cut reply with its note' },
    );
    await app.screenshot('chat-cut-at-length-limit');
    const [thread] = await u.invokeOk('list_chat_threads', {});
    const stored = await u.invokeOk('get_chat_thread', { threadId: thread.id });
    assert.equal(stored.at(-1).content, `The report begins and then\n\n*${note}*`);
    // Nothing says it failed.
    assert.equal(await app.session.execute(`return document.querySelector('[data-testid=chat-cut]') === null;`), true);
  });

  test('a proposed task is applied into Today and undone', async () => {
    await say('Please add a task to call Acme');
    const card = `${drawer} [data-testid=proposal-card][data-action-type=create_task]`;
    await u.waitUntil(`return document.querySelector(args[0] + ' [data-testid=proposal-title]')?.textContent === args[1];`, [card, TASK], {
      what: 'the proposal card',
    });
    assert.ok((await modelBubbles()).includes('Proposing it now.'));
    // Nothing is created before the user applies it.
    assert.equal((await u.invokeOk('list_tasks', { filter: {} })).filter((t) => t.title === TASK).length, 0);

    await u.clickText(`${card} button`, 'Apply');
    await u.waitUntil(`return document.querySelector(args[0]) === null;`, [card], { what: 'the card gone' });
    await u.waitUntil(
      `return document.querySelector('${drawer} [data-testid=chat-applied]')?.textContent.includes(args[0]);`,
      [`create_task: ${TASK}`],
      { what: 'the applied entry' },
    );
    await u.waitUntil(
      `return [...document.querySelectorAll('[data-testid=toast]')].some((e) => e.textContent.includes('Applied: create_task'));`,
      [],
      { what: 'the Applied toast' },
    );
    const [task] = (await u.invokeOk('list_tasks', { filter: { date: 'today' } })).filter((t) => t.title === TASK);
    assert.ok(task, 'the task is scheduled for today');
    assert.equal(task.estimated_minutes, 30);
    // Today, behind the drawer, shows it.
    await u.find(`[data-testid=task-row][data-title="${TASK}"]`);

    await u.clickText(`${drawer} [data-testid=chat-applied] button`, 'Undo');
    await u.waitUntil(`return document.querySelector('${drawer} [data-testid=chat-applied]') === null;`, [], { what: 'the entry gone' });
    await u.waitUntil(`return document.querySelector(args[0]) === null;`, [`[data-testid=task-row][data-title="${TASK}"]`], {
      what: 'the task gone from Today',
    });
    assert.equal((await u.invokeOk('list_tasks', { filter: {} })).filter((t) => t.title === TASK).length, 0);

    // Escape closes the drawer and the Ask AI button comes back.
    await u.press(KEY.Escape);
    await u.find('[data-testid=ask-ai]');
  });

  test('the co-pilot screen holds the same conversation beside the mascot', async () => {
    await u.show('copilot');
    await u.find('[data-screen=copilot] [role=img][aria-label="Co-pilot idle"]');
    await u.waitUntil(
      `return [...document.querySelectorAll('[data-testid=copilot-chat][data-variant=sidebar] [data-role=model]')].some((e) => e.textContent.includes('Proposing it now.'));`,
      [],
      { what: 'the conversation in the sidebar' },
    );
    assert.equal(await app.session.execute(`return document.querySelector('[data-testid=ask-ai]') === null;`), true);
  });
});
