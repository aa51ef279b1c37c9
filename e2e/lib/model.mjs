// A model of our own for journeys: an OpenAI-style chat completions server on the loopback
// address, which the app reaches through the "custom" provider.
import { createServer } from 'node:http';
import { setTimeout as sleep } from 'node:timers/promises';

/**
 * Starts the server. `answer(system, user, request)` gives the reply's text for each call;
 * `request` is `{ url, auth, body }` as it arrived.
 */
export function startChatModel(answer) {
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      const parsed = JSON.parse(body);
      const [system, user] = parsed.messages.map((m) => m.content);
      const content = answer(system, user, { url: req.url, auth: req.headers.authorization, body: parsed });
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }));
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/**
 * Starts a server that streams its answers the way the service does for a chat turn (server-sent
 * events). `turn(request)` gives the turn's parts for each call: `{ text }` pieces are streamed as
 * text, `{ call: { name, args } }` as tool calls; `request` is `{ url, body }` as it arrived.
 */
export function startStreamingModel(turn) {
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', async () => {
      const parsed = JSON.parse(body);
      const parts = turn({ url: req.url, body: parsed });
      res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
      const send = (chunk) => res.write(`data: ${JSON.stringify(chunk)}\n\n`);
      let calls = 0;
      for (const part of parts) {
        if (part.call) {
          const index = calls++;
          const fn = { name: part.call.name, arguments: JSON.stringify(part.call.args ?? {}) };
          send({ choices: [{ index: 0, delta: { tool_calls: [{ index, id: `call_${index}`, type: 'function', function: fn }] } }] });
        } else {
          send({ choices: [{ index: 0, delta: { content: part.text } }] });
        }
        // Pieces arrive apart, as a real stream's do.
        await sleep(20);
      }
      send({ choices: [{ index: 0, delta: {}, finish_reason: calls > 0 ? 'tool_calls' : 'stop' }] });
      res.end('data: [DONE]\n\n');
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const AI_KEYS = ['ai.provider', 'ai.base_url', 'ai.model'];

/**
 * Points the app at `server` and marks Today's tutorial seen (it would cover the buttons), then
 * reloads the page. Answers the settings it replaced, for `restoreModel`.
 */
export async function useChatModel(app, u, server) {
  const current = await u.invokeOk('get_settings', {});
  const saved = Object.fromEntries(AI_KEYS.map((key) => [key, current[key] ?? '']));
  await u.invokeOk('update_settings', {
    patch: { 'ai.provider': 'custom', 'ai.base_url': `http://127.0.0.1:${server.address().port}/v1`, 'ai.model': 'loopback-model' },
  });
  await app.session.execute(`localStorage.setItem('tutorial.seen.v1', '{"today":true}'); location.reload();`);
  await sleep(300);
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  return saved;
}

/** Puts back what `useChatModel` replaced. */
export async function restoreModel(app, u, saved) {
  await u.invokeOk('update_settings', { patch: saved });
  await app.session.execute(`localStorage.removeItem('tutorial.seen.v1');`);
}
