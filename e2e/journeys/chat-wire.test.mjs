// A co-pilot turn in the real app against a streamed loopback model, at the command and event
// level (the chat page has a journey of its own): the reply streams in as "chat:stream" events,
// a proposed task waits for the user, applying it makes the task, undoing it takes it away.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch, closeAfter } from '../lib/app.mjs';
import { restoreModel, startScriptedChatModel, toolResults, useChatModel } from '../lib/model.mjs';
import { ui } from '../lib/ui.mjs';

let app;
let u;
let model;
let saved = {};
let project;

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  [project] = await u.invokeOk('list_projects', { includeArchived: false });
  model = await startScriptedChatModel([
    { text: ['Let me ', 'look.'], calls: [{ name: 'list_tasks', args: { filter: 'today' } }] },
    { text: ' Adding it.', calls: [{ name: 'create_task', args: { title: 'Wire journey task', project: project.name } }] },
  ]);
  saved = await useChatModel(app, u, model);
  // Every chat event the page hears, in order.
  await app.session.execute(`
    window.__chat = [];
    for (const name of ['chat:stream', 'chat:tool_proposed', 'chat:tool_applied', 'chat:done', 'chat:error'])
      window.__QUILLO_IPC__.listen(name, (e) => window.__chat.push({ name, payload: e.payload }));`);
});
after(() =>
  closeAfter(
    app,
    async () => {
      if (u) {
        for (const t of await u.invokeOk('list_tasks', { filter: { include_archived: true } }))
          if (t.title === 'Wire journey task') await u.invokeOk('delete_task', { id: t.id });
        await restoreModel(app, u, saved);
      }
    },
    async () => {
      await new Promise((resolve) => model?.close(resolve));
    },
  ),
);

const heard = (name) => u.waitUntil(`return window.__chat.filter((e) => e.name === args[0]).map((e) => e.payload);`, [name], { what: name });

describe('co-pilot turn', { concurrency: false }, () => {
  test('streams, proposes, applies and undoes', async () => {
    const threadId = await u.invokeOk('chat_send', { threadId: null, userMessage: 'add the wire task' });
    const [done] = await u.waitUntil(
      `const d = window.__chat.filter((e) => e.name === 'chat:done'); return d.length ? d.map((e) => e.payload) : null;`,
      [],
      { what: 'chat:done' },
    );
    assert.equal(done.thread_id, threadId);
    const streamed = (await heard('chat:stream')).map((p) => p.delta).join('');
    assert.equal(streamed, 'Let me look. Adding it.');
    assert.equal(model.requests.length, 2);
    assert.equal(toolResults(model.requests[1])[0].result.filter, 'today');

    const [proposal] = await heard('chat:tool_proposed');
    assert.equal(proposal.thread_id, threadId);
    assert.equal(proposal.proposed.action_type, 'create_task');
    assert.equal(proposal.proposed.preview.title, 'Wire journey task');
    const thread = await u.invokeOk('get_chat_thread', { threadId });
    assert.deepEqual(thread.map((m) => [m.role, m.content]), [['user', 'add the wire task'], ['model', 'Let me look. Adding it.']]);

    const applied = await u.invokeOk('chat_apply_action', { localId: proposal.proposed.local_id });
    const [event] = await heard('chat:tool_applied');
    assert.equal(event.applied.id, applied.id);
    const titles = async () => (await u.invokeOk('list_tasks', { filter: {} })).map((t) => t.title);
    assert.ok((await titles()).includes('Wire journey task'));

    assert.equal(await u.invokeOk('chat_undo_action', { appliedId: applied.id }), null);
    assert.ok(!(await titles()).includes('Wire journey task'));
    await u.invokeOk('delete_chat_thread', { threadId });
  });
});
