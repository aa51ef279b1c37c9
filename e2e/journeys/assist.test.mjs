// The assistants in real windows against a model of our own on the loopback address (the "custom"
// provider): a skill made and run from the skills screen, Today's plan reviewed and applied, and a
// desktop notification sent on the session bus triaged in the inbox and turned into a task.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch, closeAfter } from '../lib/app.mjs';
import { restoreModel, startChatModel, useChatModel } from '../lib/model.mjs';
import { ui } from '../lib/ui.mjs';

let app;
let u;
let model;
const requests = [];
const createdTasks = [];
const createdSkills = [];
let saved = {};

/** Answers chat completions as the service does, by the assistant the system text names. */
function startModel() {
  return startChatModel((system, user) => {
    requests.push({ system, user });
    let content;
    if (system.startsWith('You are a planning assistant.')) {
      const tasks = JSON.parse(user.slice(user.indexOf("TODAY'S TASKS:\n") + 15));
      // The last task first, as priority 1; the plan comes fenced, as models like to.
      const items = [...tasks].reverse().map((t, i) => ({
        task_id: t.id,
        priority: i === 0 ? 1 : 4,
        position: i + 1,
        time_slot: `${String(9 + i).padStart(2, '0')}:00-${String(9 + i).padStart(2, '0')}:45`,
        reason: `Reason ${i + 1}`,
      }));
      content = '```json\n' + JSON.stringify({ items: [...items, { task_id: 'not-a-task', priority: 1, position: 9 }], summary: 'Hardest first.' }) + '\n```';
    } else if (system.startsWith('You are a triage assistant.')) {
      const list = JSON.parse(user.slice(user.indexOf('NOTIFICATIONS:\n') + 15));
      content = JSON.stringify(
        list.map((n) => ({ key: n.key, actionable: true, suggested_project_id: null, suggested_title: 'Reply to Ada about the venue', reason: 'Asks for an answer', confidence: 0.9 })),
      );
    } else {
      content = `${system.trim()} => ${user.toUpperCase()}`;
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
        for (const id of createdTasks) await u.invokeOk('delete_task', { id });
        for (const id of createdSkills) await u.invokeOk('delete_skill', { id });
        await u.invokeOk('clear_triage_history', {});
        await restoreModel(app, u, saved);
      }
    },
    async () => {
      await new Promise((resolve) => model?.close(resolve));
    },
  ),
);

describe('assistants', { concurrency: false }, () => {
  test('a skill made on the skills screen runs on a text', async () => {
    await u.navigate('skills');
    await u.find('[data-screen=skills]');
    await u.clickText('button', 'New skill');
    await u.type('input[placeholder="e.g. Summarize"]', 'Shout it');
    await u.type('[aria-label="System prompt"]', 'Repeat the text loudly.');
    await u.clickText('button', 'Save skill');
    await u.find('[data-testid=skill-row][data-name="Shout it"]');
    const skill = (await u.invokeOk('list_skills', {})).find((s) => s.name === 'Shout it');
    createdSkills.push(skill.id);
    assert.equal(skill.in_popover, 1);

    await u.click('[data-testid=skill-row][data-name="Shout it"] button[aria-label="Run skill"]');
    await u.type('[aria-label="Text for the skill"]', 'quiet words');
    await u.clickText('[role=dialog] button', 'Run');
    const result = await u.waitUntil(`return document.querySelector('[data-testid=skill-result]')?.textContent ?? null;`, [], {
      what: 'the skill result',
    });
    assert.equal(result, 'Repeat the text loudly. => QUIET WORDS');
    assert.deepEqual(requests.at(-1), { system: 'Repeat the text loudly.', user: 'quiet words' });
    await u.clickText('[role=dialog] button', 'Close');
  });

  test("Today's plan is shown before it changes anything, then applied", async () => {
    const [project] = await u.invokeOk('list_projects', { includeArchived: false });
    const titles = ['Plan A first', 'Plan B second', 'Plan C third'];
    const ids = [];
    for (const title of titles) {
      const t = await u.invokeOk('create_task', { input: { project_id: project.id, title, scheduled_for_date: 'today', priority: 3 } });
      createdTasks.push(t.id);
      ids.push(t.id);
    }
    await u.navigate('today');
    await u.find('[data-testid=task-row][data-title="Plan C third"]');
    await u.click('button[title="AI actions"]');
    await u.clickText('[role=menuitem]', 'Prioritize today');
    await u.find('[data-testid=plan-review]');
    const cards = await u.waitUntil(
      `const c = [...document.querySelectorAll('[data-testid=plan-card]')]; return c.length >= 3 ? c.map((e) => e.textContent) : null;`,
      [],
      { what: 'the plan cards' },
    );
    // The unknown task was dropped by the back end; the model's order is shown.
    assert.equal(cards.length, 3);
    assert.match(cards[0], /^1Plan C third.*P1.*09:00-09:45.*Reason 1/);
    // Nothing changed yet.
    const before = await u.invokeOk('list_tasks', { filter: {} });
    assert.equal(before.find((t) => t.id === ids[2]).priority, 3);

    await u.clickText('button', 'Apply plan');
    await u.waitUntil(`return document.querySelector('[data-testid=plan-review]') === null;`, [], { what: 'the review to close' });
    const afterApply = await u.invokeOk('list_tasks', { filter: {} });
    const byId = Object.fromEntries(afterApply.map((t) => [t.id, t]));
    assert.deepEqual(
      ids.map((id) => [byId[id].priority, byId[id].position]),
      [
        [4, 3],
        [4, 2],
        [1, 1],
      ],
    );
  });

  test('a notification sent on the session bus is triaged in the inbox and becomes a task', async () => {
    // No notification server runs here, so the call itself fails; the monitor sees it all the same.
    spawnSync('gdbus', [
      'call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path', '/org/freedesktop/Notifications',
      '--method', 'org.freedesktop.Notifications.Notify',
      // Typed as the server's signature (susssasa{sv}i): with no server there is nothing to ask it of.
      'Mail', 'uint32 0', '', 'Ada: which venue?', 'Can you <b>confirm</b> by Friday?', '@as []', '@a{sv} {}', '5000',
    ]);
    await u.navigate('inbox');
    await u.find('[data-screen=inbox]');
    let listed = [];
    for (const end = Date.now() + 15000; Date.now() < end; await sleep(300)) {
      await u.click('button[title=Refresh]');
      listed = await app.session.execute(`return [...document.querySelectorAll('[data-testid=notification-row]')].map((e) => e.textContent);`);
      if (listed.some((t) => t.includes('Ada: which venue?'))) break;
    }
    assert.ok(listed.some((t) => t.includes('Ada: which venue?') && t.includes('Can you confirm by Friday?')), listed.join(' | '));

    await u.clickText('button', 'Auto-triage');
    const card = await u.waitUntil(
      `const c = [...document.querySelectorAll('[data-testid=suggested-card]')].find((e) => e.textContent.includes('Ada: which venue?')); return c ? c.textContent : null;`,
      [],
      { what: 'the suggested card' },
    );
    assert.match(card, /90% confidence/);
    assert.match(card, /Reply to Ada about the venue/);
    assert.ok(requests.at(-1).user.includes('"title":"Ada: which venue?"'));

    await u.clickText('[data-testid=suggested-card] button', 'Create task');
    let task;
    for (const end = Date.now() + 15000; !task && Date.now() < end; await sleep(200)) {
      task = (await u.invokeOk('list_tasks', { filter: {} })).find((t) => t.title === 'Reply to Ada about the venue');
    }
    assert.ok(task, 'the task was made');
    createdTasks.push(task.id);
    assert.match(task.notes, /^From: Mail\nWhen: .*\n\nCan you confirm by Friday\?$/);
    const history = await u.invokeOk('list_triage_queue', { onlyPending: false });
    assert.equal(history.find((i) => i.notif_title === 'Ada: which venue?').promoted_task_id, task.id);
    await u.waitUntil(
      `return [...document.querySelectorAll('[data-testid=notification-row]')].some((e) => e.textContent.includes('Ada: which venue?') && e.textContent.includes('Promoted'));`,
      [],
      { what: 'the promoted badge' },
    );
  });
});
