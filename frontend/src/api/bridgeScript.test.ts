// The bridge's page side (src/shell/scripts/bridge.js) as the shell injects it: how a call is
// posted (plain JSON, or the text with its byte arrays beside it as base64 pieces), how a reply
// settles the call, and how events reach listeners.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runShellScript, shellScriptText } from '../test/shellScripts';

interface Delivery {
  event: string;
  id: number;
  payload: unknown;
}

interface PageBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, cb: (d: Delivery) => void): () => void;
  emit(event: string, payload?: unknown): Promise<unknown>;
  convertFileSrc(path: string): string;
  __dispatch(event: string, payload: unknown): void;
}

type Posted = string | [string, ...string[][]];

const TOKEN = 'a1b2c3';
const FILE_ORIGIN = 'quillo-asset://localhost';

function load({ keepEarlyEvents = false, reply = '{"ok":null}' } = {}) {
  const posted: Posted[] = [];
  const postMessage = vi.fn((message: Posted) => {
    posted.push(message);
    return Promise.resolve(reply);
  });
  const window: { webkit: unknown; __QUILLO_IPC__?: PageBridge } = {
    webkit: { messageHandlers: { quillo: { postMessage } } },
  };
  const text = shellScriptText('bridge.js', {
    __TOKEN__: JSON.stringify(TOKEN),
    __FILE_ORIGIN__: JSON.stringify(FILE_ORIGIN),
    __KEEP_EARLY_EVENTS__: String(keepEarlyEvents),
  });
  runShellScript(text, window);
  return { ipc: window.__QUILLO_IPC__!, posted, postMessage, window, text };
}

// The back end's reading of a posted message: each run's pieces joined, decoded and put at the
// JSON pointer the text names for it.
function decodePosted(message: Posted): { cmd: string; args: unknown; token: string } {
  if (typeof message === 'string') return JSON.parse(message);
  const [text, ...runs] = message;
  const envelope = JSON.parse(text) as { cmd: string; args: Record<string, unknown>; token: string; bytes: string[] };
  expect(envelope.bytes).toHaveLength(runs.length);
  envelope.bytes.forEach((pointer, i) => {
    const names = pointer
      .split('/')
      .slice(1)
      .map((n) => n.replace(/~1/g, '/').replace(/~0/g, '~'));
    const last = names.pop()!;
    let at: Record<string, unknown> = envelope.args;
    for (const name of names) at = at[name] as Record<string, unknown>;
    expect(at[last]).toBeNull();
    at[last] = Uint8Array.from(atob(runs[i].join('')), (c) => c.charCodeAt(0));
  });
  const { bytes: _places, ...rest } = envelope;
  return rest;
}

const bytes = (...values: number[]) => Uint8Array.from(values);

// An event sent before anyone listens: whether the first listener still hears it.
function heardAfterListening(ipc: PageBridge, event: string): boolean {
  ipc.__dispatch(event, {});
  const late = vi.fn();
  ipc.listen(event, late);
  vi.advanceTimersByTime(0);
  return late.mock.calls.length > 0;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the bridge script', () => {
  it('posts a call without byte arrays as one JSON text with the token', async () => {
    const { ipc, posted } = load();
    await ipc.invoke('list_tasks', { filter: { status: 'todo' } });
    await ipc.invoke('get_settings');
    expect(posted).toEqual([
      '{"cmd":"list_tasks","args":{"filter":{"status":"todo"}},"token":"a1b2c3"}',
      '{"cmd":"get_settings","args":{},"token":"a1b2c3"}',
    ]);
  });

  it.each([
    ['a member', { data: bytes(1, 2, 3) }, ['/data']],
    ['members inside objects and arrays', { note: { files: [{ name: 'a.png', data: bytes(0, 255) }, { data: bytes(7) }] } }, ['/note/files/0/data', '/note/files/1/data']],
    ['names holding "/" and "~"', { 'a/b': bytes(9), 'c~d': bytes(8) }, ['/a~1b', '/c~0d']],
    ['an empty array', { data: new Uint8Array(0), keep: 'x' }, ['/data']],
  ])('posts the byte arrays of %s beside the text, named by JSON pointers', async (_name, args, places) => {
    const { ipc, posted } = load();
    await ipc.invoke('upload', args);
    expect(posted).toHaveLength(1);
    const message = posted[0];
    expect(Array.isArray(message)).toBe(true);
    expect(JSON.parse(message[0] as string).bytes).toEqual(places);
    expect(decodePosted(message)).toEqual({ cmd: 'upload', args, token: TOKEN });
  });

  it('cuts a long byte array into pieces of 1 MiB of base64', async () => {
    const { ipc, posted } = load();
    // Three bytes more than 1 MiB of base64 holds.
    const data = new Uint8Array(0x100000 / 4 * 3 + 3).map((_, i) => (i * 31) % 256);
    await ipc.invoke('add_attachment', { noteId: 'n1', data });
    const [, run] = posted[0] as [string, string[]];
    expect(run.map((piece) => piece.length)).toEqual([0x100000, 4]);
    const { args } = decodePosted(posted[0]) as { args: { noteId: string; data: Uint8Array } };
    expect(args.noteId).toBe('n1');
    // Compared as text: a deep comparison of a million numbers takes seconds.
    expect(String(args.data)).toBe(String(data));
  });

  it("sends the shell's own commands as plain JSON, byte arrays too", async () => {
    const { ipc, posted } = load();
    await ipc.invoke('plugin:window|set_size', { width: 10, height: 20 });
    await ipc.emit('capture:done', { raw: bytes(1) });
    await ipc.emit('capture:closed');
    expect(posted).toEqual([
      '{"cmd":"plugin:window|set_size","args":{"width":10,"height":20},"token":"a1b2c3"}',
      '{"cmd":"plugin:event|emit","args":{"event":"capture:done","payload":{"raw":{"0":1}}},"token":"a1b2c3"}',
      '{"cmd":"plugin:event|emit","args":{"event":"capture:closed","payload":null},"token":"a1b2c3"}',
    ]);
  });

  it.each([
    ['resolves with the ok value', '{"ok":[{"id":"t1"}]}', { resolves: [{ id: 't1' }] }],
    ['resolves with a null ok value', '{"ok":null}', { resolves: null }],
    [
      'resolves with the records of a table of rows',
      '{"rows":[["id","title","notes"],["t1","a",null],["t2","b",{"x":[1]}]]}',
      { resolves: [{ id: 't1', title: 'a', notes: null }, { id: 't2', title: 'b', notes: { x: [1] } }] },
    ],
    ['resolves with no records for a table of names alone', '{"rows":[["id","title"]]}', { resolves: [] }],
    ['resolves with no records for an empty table', '{"rows":[]}', { resolves: [] }],
    ['rejects with an error record', '{"err":{"kind":"not_found","message":"not found"}}', { rejects: { kind: 'not_found', message: 'not found' } }],
    ['rejects with a refusal text', '{"err":"Command nope not found"}', { rejects: 'Command nope not found' }],
  ])('%s', async (_name, reply, expected) => {
    const { ipc } = load({ reply });
    const call = ipc.invoke('some_command', {});
    if ('resolves' in expected) await expect(call).resolves.toEqual(expected.resolves);
    else await expect(call).rejects.toEqual(expected.rejects);
  });

  it("makes a table's records with their members in the table's order", async () => {
    const { ipc } = load({ reply: '{"rows":[["b","a","c"],[1,2,3]]}' });
    expect(JSON.stringify(await ipc.invoke('list_tasks', {}))).toBe('[{"b":1,"a":2,"c":3}]');
  });

  it('turns a post that throws into a rejection', async () => {
    const { ipc, postMessage } = load();
    postMessage.mockImplementation(() => {
      throw new Error('handler gone');
    });
    await expect(ipc.invoke('get_settings')).rejects.toThrow('handler gone');
  });

  it('hands each event to every listener of its name until it unlistens; a throwing one does not stop the rest', () => {
    const { ipc } = load();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const first = vi.fn(() => {
      throw new Error('listener failed');
    });
    const second = vi.fn();
    const other = vi.fn();
    const unlistenFirst = ipc.listen('task:updated', first);
    ipc.listen('task:updated', second);
    ipc.listen('note:deleted', other);
    ipc.__dispatch('task:updated', { id: 't1' });
    expect(first).toHaveBeenCalledWith({ event: 'task:updated', id: 1, payload: { id: 't1' } });
    expect(second).toHaveBeenCalledWith({ event: 'task:updated', id: 2, payload: { id: 't1' } });
    expect(other).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledTimes(1);
    unlistenFirst();
    ipc.__dispatch('task:updated', { id: 't2' });
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it('keeps the last early event of each name for the first listener, for ten seconds, where asked', () => {
    const { ipc } = load({ keepEarlyEvents: true });
    ipc.__dispatch('window:shown', { n: 1 });
    ipc.__dispatch('window:shown', { n: 2 });
    const late = vi.fn();
    ipc.listen('window:shown', late);
    expect(late).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    expect(late).toHaveBeenCalledTimes(1);
    expect(late).toHaveBeenCalledWith(expect.objectContaining({ event: 'window:shown', payload: { n: 2 } }));

    vi.advanceTimersByTime(10_001);
    expect(heardAfterListening(ipc, 'settings:changed')).toBe(false);
  });

  it('drops early events in the main window', () => {
    expect(heardAfterListening(load({ keepEarlyEvents: false }).ipc, 'window:shown')).toBe(false);
  });

  it('makes file addresses below the attachments origin', () => {
    const { ipc } = load();
    expect(ipc.convertFileSrc('/home/me/a b/ü#1.png')).toBe(
      'quillo-asset://localhost/%2Fhome%2Fme%2Fa%20b%2F%C3%BC%231.png',
    );
  });

  it('defines a frozen object that a second run leaves in place', () => {
    const { ipc, window, text } = load();
    expect(Object.isFrozen(ipc)).toBe(true);
    runShellScript(text, window);
    expect(window.__QUILLO_IPC__).toBe(ipc);
    expect(() => {
      (window as { __QUILLO_IPC__?: unknown }).__QUILLO_IPC__ = {};
    }).toThrow();
    expect(window.__QUILLO_IPC__).toBe(ipc);
  });
});
