// The connectors' recipe script (src/shell/scripts/recipe.js) as the shell injects it into a
// connector page: what it posts about the unread count in the page title, and when.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runShellScript, shellScriptText } from '../test/shellScripts';

const TOKEN = 'f00d';

function load(title: string, { withHandler = true } = {}) {
  const postMessage = vi.fn<(text: string) => void>();
  const ready: Array<() => void> = [];
  const document = {
    title,
    addEventListener: (type: string, cb: () => void) => {
      if (type === 'DOMContentLoaded') ready.push(cb);
    },
  };
  const window = { webkit: { messageHandlers: withHandler ? { quilloRecipe: { postMessage } } : {} } };
  runShellScript(shellScriptText('recipe.js', { __TOKEN__: JSON.stringify(TOKEN) }), window, document);
  const sent = () => postMessage.mock.calls.map(([text]) => JSON.parse(text));
  return { document, loaded: () => ready.forEach((cb) => cb()), sent };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T09:00:00Z'));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the recipe script', () => {
  it.each([
    ['(3) Inbox', 3],
    ['  (12) Mail - me@example.org', 12],
    ['Inbox (3)', 0],
    ['(x) Inbox', 0],
    ['', 0],
  ])('reads %j as %i unread once the page has loaded', (title, count) => {
    const page = load(title);
    expect(page.sent()).toEqual([]);
    page.loaded();
    expect(page.sent()).toEqual([
      { token: TOKEN, kind: 'unread', payload: { count }, ts: Date.parse('2026-03-01T09:00:00Z') },
    ]);
  });

  it('looks again each second and posts only a changed count', () => {
    const page = load('(1) Inbox');
    vi.advanceTimersByTime(1000);
    page.document.title = '(1) Inbox - one message';
    vi.advanceTimersByTime(1000);
    page.document.title = '(4) Inbox';
    vi.advanceTimersByTime(1000);
    page.document.title = 'Inbox';
    vi.advanceTimersByTime(1000);
    expect(page.sent().map((m) => m.payload.count)).toEqual([1, 4, 0]);
  });

  it('does nothing in a page without the handler', () => {
    const page = load('(2) Inbox', { withHandler: false });
    page.loaded();
    vi.advanceTimersByTime(5000);
    expect(page.sent()).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
