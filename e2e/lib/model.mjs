// A model of our own for journeys: an OpenAI-style chat completions server on the loopback
// address, which the app reaches through the "custom" provider. One-shot requests get a JSON
// answer; the co-pilot's requests ask for a stream and get server-sent events, with tool calls.
import { createServer } from 'node:http';

/**
 * Writes one streamed turn: `text` (a string or a list of pieces, one event each), then each of
 * `calls` ({ name, args }) as a tool call whose arguments arrive in two fragments, then the finish
 * reason: `finish` when given ("length": the model stopped at its token limit).
 */
function streamTurn(res, { text = [], calls = [], finish } = {}) {
  const send = (chunk) => res.write(`data: ${JSON.stringify(chunk)}\n\n`);
  const delta = (d, finish = null) => send({ choices: [{ index: 0, delta: d, finish_reason: finish }] });
  res.writeHead(200, { 'content-type': 'text/event-stream' });
  for (const piece of typeof text === 'string' ? [text] : text) delta({ content: piece });
  calls.forEach(({ name, args = {} }, index) => {
    const json = JSON.stringify(args);
    const half = Math.floor(json.length / 2);
    delta({ tool_calls: [{ index, id: `call_${index}`, type: 'function', function: { name, arguments: json.slice(0, half) } }] });
    delta({ tool_calls: [{ index, function: { arguments: json.slice(half) } }] });
  });
  delta({}, finish ?? (calls.length ? 'tool_calls' : 'stop'));
  res.end('data: [DONE]\n\n');
}

function serve(handle) {
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => handle(req, JSON.parse(body), res));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/**
 * Starts the server. `answer(system, user, request)` gives the reply's text for each call;
 * `request` is `{ url, auth, body }` as it arrived. A streamed request (the chat) gets the same
 * text as one streamed turn; an answer may also be a turn `{ text, calls }` as for
 * `startScriptedChatModel`.
 */
export function startChatModel(answer) {
  return serve((req, parsed, res) => {
    const [system, user] = parsed.messages.map((m) => m.content);
    const reply = answer(system, user, { url: req.url, auth: req.headers.authorization, body: parsed });
    if (parsed.stream) return streamTurn(res, typeof reply === 'string' ? { text: reply } : reply);
    res.writeHead(200, { 'content-type': 'application/json' });
    const content = typeof reply === 'string' ? reply : [].concat(reply.text ?? []).join('');
    res.end(JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }));
  });
}

/**
 * A co-pilot model for journeys: every streamed request takes the next turn of `script` (the last
 * one repeats), each `{ text: 'Sure.' | ['Su', 're.'], calls: [{ name: 'create_task', args: {...} }] }`.
 * `script` may also be a function of the request body that returns the turn. The bodies received
 * are kept in `server.requests`; `toolResults(body)` reads what the app answered to the calls.
 *
 *   const model = await startScriptedChatModel([
 *     { text: 'Adding it.', calls: [{ name: 'create_task', args: { title: 'Buy milk', project: 'Inbox' } }] },
 *     { text: 'Done.' },
 *   ]);
 *   const saved = await useChatModel(app, u, model);
 */
export async function startScriptedChatModel(script) {
  let served = 0;
  const requests = [];
  const server = await serve((req, parsed, res) => {
    requests.push(parsed);
    const turn = typeof script === 'function' ? script(parsed) : script[Math.min(served, script.length - 1)];
    served += 1;
    streamTurn(res, turn);
  });
  server.requests = requests;
  return server;
}

/** The app's answers to the model's tool calls in a request body, in order, parsed. */
export function toolResults(body) {
  return body.messages.filter((m) => m.role === 'tool').map((m) => JSON.parse(m.content));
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
  await app.session.execute(`localStorage.setItem('tutorial.seen.v1', '{"today":true}');`);
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  return saved;
}

/** Puts back what `useChatModel` replaced. */
export async function restoreModel(app, u, saved) {
  await u.invokeOk('update_settings', { patch: saved });
  await app.session.execute(`localStorage.removeItem('tutorial.seen.v1');`);
}
