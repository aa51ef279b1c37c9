import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProposedAction } from '../api/types';
import { answerCommands, callsOf, commandNames } from '../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { MAX_APPLIED, SHARE_INTERVAL_MS, chatErrorText, resetChatBookkeeping, useChatStore } from './chatStore';
import { useToastStore } from './toastStore';

let bridge: FakeBridge;
let unsubscribe: () => void;
const initial = useChatStore.getState();

beforeEach(() => {
  bridge = installFakeBridge();
  unsubscribe = useChatStore.getState().subscribe();
});
afterEach(() => {
  unsubscribe();
  resetChatBookkeeping();
  vi.useRealTimers();
  removeBridge();
  useChatStore.setState(initial, true);
  useToastStore.setState({ toasts: [] });
});

const chat = () => useChatStore.getState();
const message = (id: string, role: string, content: string, thread = 't1') => ({
  id,
  thread_id: thread,
  role,
  content,
  tool_calls: null,
  created_at: '2026-01-01T10:00:00+00:00',
});
const proposal = (localId: string, action_type = 'create_task', preview: unknown = { title: 'Call the client' }): ProposedAction => ({
  local_id: localId,
  action_type,
  payload: {},
  preview,
});
const appliedRecord = (id: string, action_type = 'create_task', payload: unknown = '{"id":"task-1"}') => ({
  id,
  chat_message_id: null,
  action_type,
  payload,
  undo_payload: '{}',
  applied_at: '2026-01-01T10:00:00+00:00',
  undone_at: null,
});

describe('sending a turn', () => {
  it('shows the message at once, then the thread the back end opened', async () => {
    answerCommands(bridge, { chat_send: 't1', list_chat_threads: [{ id: 't1', title: null, created_at: 'a', updated_at: 'a' }] });
    const sent = chat().send('hello');
    expect(chat().messages).toMatchObject([{ id: 'pending', role: 'user', content: 'hello', thread_id: '' }]);
    expect(chat().busy).toBe(true);
    await sent;
    expect(callsOf(bridge, 'chat_send')).toEqual([{ threadId: null, userMessage: 'hello' }]);
    expect(chat().threadId).toBe('t1');
    expect(chat().threads.map((t) => t.id)).toEqual(['t1']);
  });

  it('sends images, and a failure clears busy and reaches the caller', async () => {
    answerCommands(bridge, { chat_send: new Error('no Gemini API key') });
    const image = { mime_type: 'image/png', data: 'AAAA' };
    await expect(chat().send('(image)', [image])).rejects.toMatchObject({ message: 'no Gemini API key' });
    expect(callsOf(bridge, 'chat_send')).toEqual([{ threadId: null, userMessage: '(image)', images: [image] }]);
    expect(chat().busy).toBe(false);
    expect(commandNames(bridge)).not.toContain('list_chat_threads');
  });

  it('a failed thread reload after a send is not the send failing', async () => {
    answerCommands(bridge, { chat_send: 't1', list_chat_threads: new Error('db') });
    await expect(chat().send('hi')).resolves.toBeUndefined();
    expect(chat().threadId).toBe('t1');
  });
});

describe('turn events', () => {
  it('assembles the streamed reply and keeps it as a message when the turn is done', async () => {
    useChatStore.setState({ threadId: 't1', busy: true });
    bridge.deliver('chat:stream', { delta: 'Hel', thread_id: 't1' });
    expect(chat().busy).toBe(false);
    bridge.deliver('chat:stream', { delta: 'lo!', thread_id: 't1' });
    expect(chat().streaming).toBe('Hello!');
    bridge.deliver('chat:done', { message_id: 'm9', thread_id: 't1' });
    expect(chat().streaming).toBe('');
    expect(chat().messages).toMatchObject([{ id: 'just-finished', role: 'model', content: 'Hello!', thread_id: 't1' }]);
  });

  it('a turn without text adds no message', () => {
    useChatStore.setState({ threadId: 't1', busy: true });
    bridge.deliver('chat:done', { message_id: '', thread_id: 't1' });
    expect(chat().messages).toEqual([]);
    expect(chat().busy).toBe(false);
  });

  it('takes the events of the thread a new send is opening before its id is answered', async () => {
    let answer: (id: string) => void = () => {};
    bridge.invoke.mockImplementation((cmd) =>
      cmd === 'chat_send' ? new Promise((resolve) => (answer = resolve)) : Promise.resolve([]),
    );
    const sent = chat().send('hi');
    bridge.deliver('chat:stream', { delta: 'Early', thread_id: 'new' });
    expect(chat().streaming).toBe('Early');
    expect(chat().threadId).toBe('new');
    answer('new');
    await sent;
    expect(chat().threadId).toBe('new');
  });

  it('ignores events of a thread that is not on screen', async () => {
    answerCommands(bridge, { get_chat_thread: [message('m1', 'user', 'old', 't2')] });
    useChatStore.setState({ threadId: 't1', busy: true, streaming: 'half' });
    await chat().switchThread('t2');
    expect(chat().busy).toBe(false);
    bridge.deliver('chat:stream', { delta: 'late', thread_id: 't1' });
    bridge.deliver('chat:tool_proposed', { proposed: proposal('l1'), thread_id: 't1' });
    bridge.deliver('chat:done', { message_id: 'x', thread_id: 't1' });
    bridge.deliver('chat:error', { error: 'boom', thread_id: 't1' });
    expect(chat().streaming).toBe('');
    expect(chat().proposed).toEqual([]);
    expect(chat().messages.map((m) => m.id)).toEqual(['m1']);
    expect(useToastStore.getState().toasts).toEqual([]);

    // After "New chat" with no send under way, the old thread's events stay out too.
    await chat().switchThread(null);
    bridge.deliver('chat:stream', { delta: 'late', thread_id: 't2' });
    expect(chat().streaming).toBe('');
    expect(chat().threadId).toBeNull();
  });

  it('an error ends the wait with a toast, in both payload forms', () => {
    useChatStore.setState({ threadId: 't1', busy: true });
    bridge.deliver('chat:error', 'ai error: quota');
    expect(chat().busy).toBe(false);
    bridge.deliver('chat:error', { error: 'ai error: timeout', thread_id: 't1' });
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([
      ['AI error', 'ai error: quota'],
      ['AI error', 'ai error: timeout'],
    ]);
  });

  it('a failure that cuts a shown answer keeps it readable, marked as cut; other failures leave the text alone', () => {
    useChatStore.setState({ threadId: 't1', busy: false, streaming: 'The first half', messages: [], cutIds: [] });
    bridge.deliver('chat:error', { error: 'network: the answer was cut short', thread_id: 't1', cut: true });
    expect(chat().streaming).toBe('');
    expect(chat().messages.map((m) => [m.role, m.content])).toEqual([['model', 'The first half']]);
    expect(chat().cutIds).toEqual([chat().messages[0].id]);

    // A failed tool call inside a turn that goes on is not the end of the answer.
    useChatStore.setState({ streaming: 'Still coming' });
    bridge.deliver('chat:error', { error: 'not found', thread_id: 't1' });
    expect(chat().streaming).toBe('Still coming');
    expect(chat().cutIds).toHaveLength(1);
  });

  it.each([
    ['plain', 'x', 'x'],
    ['error member', { error: 'e', thread_id: 't' }, 'e'],
    ['message member', { message: 'm' }, 'm'],
    ['nothing usable', { thread_id: 't' }, ''],
  ])('reads the error text (%s)', (_name, payload, text) => expect(chatErrorText(payload)).toBe(text));

  it('keeps applied actions newest first, at most 25, each with an undo toast', async () => {
    answerCommands(bridge, { chat_undo_action: null });
    for (let i = 0; i < MAX_APPLIED + 1; i++) {
      bridge.deliver('chat:tool_applied', { applied: appliedRecord(`a${i}`, 'pin_task'), preview: { title: `T${i}` } });
    }
    expect(chat().applied).toHaveLength(MAX_APPLIED);
    expect(chat().applied[0]).toEqual({ id: 'a25', action_type: 'pin_task', preview: { title: 'T25' } });
    expect(chat().applied.at(-1)?.id).toBe('a1');
    const toast = useToastStore.getState().toasts.at(-1);
    expect(toast?.title).toBe('Applied: pin_task');
    toast?.action?.onClick();
    await flush();
    expect(callsOf(bridge, 'chat_undo_action')).toEqual([{ appliedId: 'a25' }]);
    expect(chat().applied[0].id).toBe('a24');
  });
});

describe('proposals', () => {
  beforeEach(() => {
    useChatStore.setState({ threadId: 't1' });
    bridge.deliver('chat:tool_proposed', { proposed: proposal('l1'), thread_id: 't1' });
    bridge.deliver('chat:tool_proposed', { proposed: proposal('l2', 'delete_task', { id: 'x', title: 'Old' }), thread_id: 't1' });
  });

  it('arrive in order, once each', () => {
    bridge.deliver('chat:tool_proposed', { proposed: proposal('l1'), thread_id: 't1' });
    expect(chat().proposed.map((p) => p.local_id)).toEqual(['l1', 'l2']);
  });

  it('apply and reject remove the card', async () => {
    answerCommands(bridge, { chat_apply_action: appliedRecord('a1'), chat_reject_action: null });
    await chat().apply('l1');
    await chat().reject('l2');
    expect(callsOf(bridge, 'chat_apply_action')).toEqual([{ localId: 'l1' }]);
    expect(callsOf(bridge, 'chat_reject_action')).toEqual([{ localId: 'l2' }]);
    expect(chat().proposed).toEqual([]);
    expect(commandNames(bridge)).not.toContain('update_task');
  });

  it('a failed apply removes the card (the back end gave it up) and reaches the caller', async () => {
    answerCommands(bridge, { chat_apply_action: new Error('not found') });
    await expect(chat().apply('l2')).rejects.toMatchObject({ message: 'not found' });
    expect(chat().proposed.map((p) => p.local_id)).toEqual(['l1']);
  });

  it('an edited title is given to the task the proposal created', async () => {
    answerCommands(bridge, { chat_apply_action: appliedRecord('a1'), update_task: {} });
    chat().setEdit('l1', '  Call Acme about the invoice ');
    bridge.deliver('chat:tool_applied', { applied: appliedRecord('a1'), preview: { title: 'Call the client' } });
    await chat().apply('l1');
    expect(callsOf(bridge, 'update_task')).toEqual([{ id: 'task-1', patch: { title: 'Call Acme about the invoice' } }]);
    expect(chat().applied[0].preview).toEqual({ title: 'Call Acme about the invoice' });
    expect(chat().edits).toEqual({});
  });

  it('an edit left unchanged or blank sends no update', async () => {
    answerCommands(bridge, { chat_apply_action: appliedRecord('a1') });
    chat().setEdit('l1', 'Call the client');
    await chat().apply('l1');
    expect(commandNames(bridge)).not.toContain('update_task');
  });

  it('a failed undo keeps the entry', async () => {
    answerCommands(bridge, { chat_undo_action: new Error('not found') });
    bridge.deliver('chat:tool_applied', { applied: appliedRecord('a1'), preview: {} });
    await expect(chat().undo('a1')).rejects.toMatchObject({ message: 'not found' });
    expect(chat().applied.map((a) => a.id)).toEqual(['a1']);
  });
});

describe('history', () => {
  it('opens a thread with its messages and an empty turn', async () => {
    answerCommands(bridge, { get_chat_thread: [message('m1', 'user', 'q'), message('m2', 'model', 'a')] });
    useChatStore.setState({ streaming: 'x', proposed: [proposal('l1')], applied: [{ id: 'a', action_type: 'x', preview: null }] });
    await chat().switchThread('t1');
    expect(callsOf(bridge, 'get_chat_thread')).toEqual([{ threadId: 't1' }]);
    expect(chat()).toMatchObject({ threadId: 't1', streaming: '', proposed: [], applied: [] });
    expect(chat().messages.map((m) => m.id)).toEqual(['m1', 'm2']);
  });

  it('deleting the current thread empties the conversation; a failure changes nothing', async () => {
    const threads = [
      { id: 't1', title: null, created_at: 'a', updated_at: 'a' },
      { id: 't2', title: 'Plan', created_at: 'a', updated_at: 'a' },
    ];
    useChatStore.setState({ threads, threadId: 't1', messages: [message('m1', 'user', 'q')] });
    answerCommands(bridge, { delete_chat_thread: new Error('db') });
    await expect(chat().deleteThread('t1')).rejects.toMatchObject({ message: 'db' });
    expect(chat().threads).toHaveLength(2);

    answerCommands(bridge, { delete_chat_thread: null });
    await chat().deleteThread('t1');
    expect(chat().threads.map((t) => t.id)).toEqual(['t2']);
    expect(chat().threadId).toBeNull();
    expect(chat().messages).toEqual([]);
  });
});

describe('screen sharing', () => {
  it('captures at once and every 2 s until stopped, keeping the latest frame', async () => {
    vi.useFakeTimers();
    let n = 0;
    answerCommands(bridge, { capture_screen: () => ({ mime_type: 'image/png', data: `f${++n}`, width: 1, height: 1 }) });
    chat().setScreenSharing(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(chat().shareFrame).toEqual({ mime_type: 'image/png', data: 'f1' });
    await vi.advanceTimersByTimeAsync(SHARE_INTERVAL_MS * 2);
    expect(callsOf(bridge, 'capture_screen')).toEqual([{}, {}, {}]);
    expect(chat().shareFrame?.data).toBe('f3');

    chat().setScreenSharing(false);
    expect(chat().shareFrame).toBeNull();
    await vi.advanceTimersByTimeAsync(SHARE_INTERVAL_MS * 3);
    expect(callsOf(bridge, 'capture_screen')).toHaveLength(3);
  });

  it('drops a frame that arrives after sharing stopped', async () => {
    let answer: (shot: unknown) => void = () => {};
    bridge.invoke.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    chat().setScreenSharing(true);
    chat().setScreenSharing(false);
    answer({ mime_type: 'image/png', data: 'late', width: 1, height: 1 });
    await flush();
    expect(chat().shareFrame).toBeNull();
  });

  it('stops with one toast when capturing fails', async () => {
    vi.useFakeTimers();
    answerCommands(bridge, { capture_screen: new Error('no display') });
    chat().setScreenSharing(true);
    await vi.advanceTimersByTimeAsync(SHARE_INTERVAL_MS * 2);
    expect(chat().screenSharing).toBe(false);
    expect(callsOf(bridge, 'capture_screen')).toHaveLength(1);
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([['Screen share failed', 'no display']]);
  });
});
