import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatThread } from '../../api/types';
import { resetChatBookkeeping, useChatStore } from '../../stores/chatStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { screenTest } from '../../test/screenTest';
import {
  actionPreviewText,
  appliedTitle,
  bubblePosition,
  chatKeyState,
  deleteConfirmText,
  groupThreadsByDate,
  mascotState,
  parseNavLinks,
  readSpeakReplies,
  SPEAK_REPLIES_KEY,
  writeSpeakReplies,
} from './chatModel';
import { CopilotChatPanel } from './CopilotChatPanel';
import { CopilotDrawer } from './CopilotDrawer';
import { QuilloMascot } from './QuilloMascot';

const NOW = new Date(2026, 4, 20, 15, 0);
const bridge = screenTest(NOW);
const initialChat = useChatStore.getState();
const initialSettings = useSettingsStore.getState();
afterEach(() => {
  resetChatBookkeeping();
  useChatStore.setState(initialChat, true);
  useSettingsStore.setState(initialSettings, true);
});

const thread = (id: string, updated: Date, title: string | null = null): ChatThread => ({
  id,
  title,
  created_at: updated.toISOString(),
  updated_at: updated.toISOString(),
});

describe('chat model', () => {
  it.each([
    ['archive_project', { name: 'Acme', archived: true }, 'Archive project: \u2068Acme\u2069'],
    ['archive_project', { name: 'Acme', archived: false }, 'Unarchive project: \u2068Acme\u2069'],
    ['delete_project', { name: 'Acme', destructive: true }, 'Delete project "\u2068Acme\u2069" (all tasks lost)'],
    ['update_project', { name: 'Acme' }, 'Update project: \u2068Acme\u2069'],
    ['duplicate_task', { title: 'Call' }, 'Duplicate task: \u2068Call\u2069'],
    ['pin_task', { title: 'Call', pinned: true }, 'Pin task: \u2068Call\u2069'],
    ['pin_task', { title: 'Call', pinned: false }, 'Unpin task: \u2068Call\u2069'],
    ['snooze_task', { title: 'Call', until: '2026-05-21' }, 'Snooze "\u2068Call\u2069" to 2026-05-21'],
    ['snooze_task', { title: 'Call', until: null }, 'Snooze "\u2068Call\u2069" to backlog'],
    ['start_jolt', { title: 'Call', mode: 'count_up' }, 'Start jolt on "\u2068Call\u2069" (count_up)'],
    ['start_quick_break', { minutes: 15 }, 'Take a 15-min break'],
    ['enter_focus_mode', { action: 'enter_focus_mode' }, 'Enter focus mode'],
    ['exit_focus_mode', { action: 'exit_focus_mode' }, 'Exit focus mode'],
    ['save_note', { title: 'Ideas', project_name: 'Acme' }, 'Save note "\u2068Ideas\u2069" -> \u2068Acme\u2069'],
    ['save_note', { title: 'Ideas', project_name: null }, 'Save note "\u2068Ideas\u2069" -> (global)'],
    ['update_task', { id: 'x' }, null],
    ['toString', {}, null],
  ])('%s reads as its line', (type, preview, text) => expect(actionPreviewText(type, preview)).toBe(text));

  it('names an applied entry by title, else name, else id', () => {
    expect(appliedTitle({ id: 'a', preview: { title: 'T', name: 'N' } })).toBe('T');
    expect(appliedTitle({ id: 'a', preview: { name: 'N' } })).toBe('N');
    expect(appliedTitle({ id: 'a', preview: null })).toBe('a');
  });

  it('takes in-app links out of a reply', () => {
    expect(parseNavLinks(`See <quillo-link path="/today/">Today</quillo-link> and <QUILLO-LINK path='project/p1'> Acme </QUILLO-LINK>.`)).toEqual({
      text: 'See  and .',
      links: [
        { path: 'today', label: 'Today' },
        { path: 'project/p1', label: 'Acme' },
      ],
    });
    expect(parseNavLinks('<quillo-link path="">x</quillo-link><quillo-link path="today"> </quillo-link>')).toEqual({ text: '', links: [] });
    expect(parseNavLinks('plain')).toEqual({ text: 'plain', links: [] });
  });

  it('places bubbles in runs', () => {
    const roles = ['user', 'model', 'model', 'model', 'user', 'user'];
    expect(roles.map((_, n) => bubblePosition(roles, n))).toEqual(['single', 'first', 'middle', 'last', 'first', 'last']);
  });

  it('groups history by day, then month, and filters by title', () => {
    const threads = [
      thread('today', new Date(2026, 4, 20, 9), 'Plan'),
      thread('yesterday', new Date(2026, 4, 19, 23)),
      thread('week', new Date(2026, 4, 15)),
      thread('april', new Date(2026, 3, 2), 'Plan taxes'),
      thread('march', new Date(2026, 2, 2)),
      thread('april2', new Date(2026, 3, 1)),
    ];
    expect(groupThreadsByDate(threads, '', NOW).map((g) => [g.label, g.threads.map((t) => t.id)])).toEqual([
      ['Today', ['today']],
      ['Yesterday', ['yesterday']],
      ['Previous 7 days', ['week']],
      ['April 2026', ['april', 'april2']],
      ['March 2026', ['march']],
    ]);
    expect(groupThreadsByDate(threads, ' PLAN ', NOW).flatMap((g) => g.threads.map((t) => t.id))).toEqual(['today', 'april']);
  });

  it('words the delete confirmation', () => {
    expect(deleteConfirmText({ title: 'Plan' })).toBe(`"\u2068Plan\u2069" will be permanently removed. This can't be undone.`);
    expect(deleteConfirmText({ title: null })).toBe(`This conversation will be permanently removed. This can't be undone.`);
  });

  it('chooses the mascot state in order', () => {
    const idle = { ttsPlaying: false, streaming: '', busy: false, listening: false, transcribing: false };
    expect(mascotState({ ...idle, busy: true, streaming: 'x' })).toBe('speaking');
    expect(mascotState({ ...idle, busy: true, listening: true })).toBe('thinking');
    expect(mascotState({ ...idle, listening: true, sharing: true })).toBe('listening');
    expect(mascotState({ ...idle, transcribing: true })).toBe('thinking');
    expect(mascotState({ ...idle, sharing: true })).toBe('sharing');
    expect(mascotState(idle)).toBe('idle');
  });

  it.each([
    ['gemini', { gemini: true, openai: false, anthropic: false }, true],
    ['', { gemini: false, openai: true, anthropic: true }, false],
    ['openai', { gemini: true, openai: false, anthropic: false }, false],
    ['anthropic', { gemini: false, openai: false, anthropic: true }, true],
    ['ollama', { gemini: false, openai: false, anthropic: false }, true],
    ['custom', { gemini: false, openai: false, anthropic: false }, true],
  ])('provider %s can send: %s', (provider, has, ready) => expect(chatKeyState(provider, has).ready).toBe(ready));

  it('keeps the spoken-replies switch in local storage', () => {
    expect(readSpeakReplies()).toBe(false);
    writeSpeakReplies(true);
    expect(localStorage.getItem(SPEAK_REPLIES_KEY)).toBe('1');
    expect(readSpeakReplies()).toBe(true);
    localStorage.setItem(SPEAK_REPLIES_KEY, 'yes');
    expect(readSpeakReplies()).toBe(false);
  });
});

describe('QuilloMascot', () => {
  it('names its state and sizes itself', () => {
    render(<QuilloMascot state="thinking" size={48} />);
    const img = screen.getByRole('img', { name: 'Co-pilot thinking' });
    expect(img.dataset.state).toBe('thinking');
    expect(img.style.width).toBe('48px');
    expect(img.style.height).toBe('48px');
  });
});

describe('CopilotChatPanel', () => {
  // The window listens to the chat's events, as the main window does.
  let unsubscribe: () => void = () => {};
  beforeEach(() => {
    useSettingsStore.setState({ loaded: true, hasGeminiKey: true, values: { 'ai.provider': 'gemini' } });
    unsubscribe = useChatStore.getState().subscribe();
  });
  afterEach(() => unsubscribe());

  const renderPanel = () => render(<CopilotChatPanel onClose={() => {}} />);

  it('fills the composer from a suggestion and sends with Enter', async () => {
    answerCommands(bridge(), { chat_send: 't1', list_chat_threads: [] });
    renderPanel();
    await userEvent.click(screen.getByRole('button', { name: 'Add a 30-min task to call the client' }));
    const composer = screen.getByRole('textbox', { name: 'Message' }) as HTMLTextAreaElement;
    expect(composer.value).toBe('Add a 30-min task to call the client');
    expect(callsOf(bridge(), 'chat_send')).toEqual([]);
    fireEvent.keyDown(composer, { key: 'Enter' });
    await waitFor(() => expect(callsOf(bridge(), 'chat_send')).toEqual([{ threadId: null, userMessage: 'Add a 30-min task to call the client' }]));
    expect(composer.value).toBe('');
    expect(screen.getByText('Thinking…', { selector: '[data-testid=chat-thinking]' })).toBeTruthy();
  });

  it('shows the streamed reply with its link chips, and a chip navigates', async () => {
    answerCommands(bridge(), { list_chat_threads: [] });
    useChatStore.setState({ threadId: 't1', messages: [{ id: 'm1', thread_id: 't1', role: 'user', content: 'hi', tool_calls: null, created_at: '' }] });
    renderPanel();
    act(() => bridge().deliver('chat:stream', { delta: 'Open <quillo-link path="today">Today</quillo-link>', thread_id: 't1' }));
    expect(document.querySelector('[data-streaming]')).not.toBeNull();
    act(() => bridge().deliver('chat:done', { message_id: 'm2', thread_id: 't1' }));
    expect(screen.getByTestId('chat-count').textContent).toBe('2 messages');
    const nav = vi.fn();
    window.addEventListener('quillo:nav', nav);
    await userEvent.click(screen.getByRole('button', { name: 'Today' }));
    window.removeEventListener('quillo:nav', nav);
    expect((nav.mock.calls[0][0] as CustomEvent).detail).toEqual({ path: 'today' });
  });

  it('shows a reply cut at the model\'s length limit with its note, kept as a message and as it is stored', async () => {
    const note = "*Cut short: the answer reached the model's length limit.*";
    const stored = `The first half\n\n${note}`;
    answerCommands(bridge(), { list_chat_threads: [], get_chat_thread: [{ id: 'm2', thread_id: 't1', role: 'model', content: stored, tool_calls: null, created_at: '' }] });
    useChatStore.setState({ threadId: 't1' });
    renderPanel();
    act(() => bridge().deliver('chat:stream', { delta: 'The first half', thread_id: 't1' }));
    act(() => bridge().deliver('chat:stream', { delta: `\n\n${note}`, thread_id: 't1' }));
    act(() => bridge().deliver('chat:done', { message_id: 'm2', thread_id: 't1', cut: true }));
    const said = screen.getByText("Cut short: the answer reached the model's length limit.");
    expect(said.tagName).toBe('EM');
    expect(useChatStore.getState().messages.at(-1)?.content).toBe(stored);
    // No failure: nothing says the answer was lost.
    expect(screen.queryByTestId('chat-cut')).toBeNull();
    expect(useToastStore.getState().toasts).toEqual([]);
    // Read back from the thread, the reply reads the same.
    await act(() => useChatStore.getState().switchThread('t1'));
    expect(screen.getByText("Cut short: the answer reached the model's length limit.").tagName).toBe('EM');
  });

  it('hears each chunk once with the drawer and the co-pilot screen both showing the chat, and keeps hearing after one closes', () => {
    answerCommands(bridge(), { list_chat_threads: [] });
    useChatStore.setState({ threadId: 't1' });
    const drawer = renderPanel();
    render(<CopilotChatPanel onClose={() => {}} />);
    act(() => bridge().deliver('chat:stream', { delta: 'Hello', thread_id: 't1' }));
    expect(useChatStore.getState().streaming).toBe('Hello');
    drawer.unmount();
    act(() => bridge().deliver('chat:stream', { delta: ' there', thread_id: 't1' }));
    expect(useChatStore.getState().streaming).toBe('Hello there');
  });

  it('edits a proposed task title and applies it', async () => {
    answerCommands(bridge(), {
      list_chat_threads: [],
      chat_apply_action: { id: 'a1', action_type: 'create_task', payload: '{"id":"task-9"}' },
      update_task: {},
    });
    useChatStore.setState({ threadId: 't1' });
    renderPanel();
    act(() =>
      bridge().deliver('chat:tool_proposed', {
        thread_id: 't1',
        proposed: {
          local_id: 'l1',
          action_type: 'create_task',
          payload: {},
          preview: { title: 'Call the client', project_name: 'Acme', project_color: '#f00', priority: 2, estimated_minutes: 30, has_recurring: true },
        },
      }),
    );
    const card = screen.getByTestId('proposal-card');
    expect(card.textContent).toContain('P2');
    expect(card.textContent).toContain('30m');
    expect(card.textContent).toContain('recurring');
    await userEvent.click(within(card).getByRole('button', { name: 'Edit' }));
    const field = within(card).getByRole('textbox', { name: 'Task title' });
    await userEvent.clear(field);
    await userEvent.type(field, 'Call Acme{Enter}');
    expect(within(card).getByTestId('proposal-title').textContent).toBe('Call Acme');
    await userEvent.click(within(card).getByRole('button', { name: 'Apply' }));
    await waitFor(() => expect(screen.queryByTestId('proposal-card')).toBeNull());
    expect(callsOf(bridge(), 'chat_apply_action')).toEqual([{ localId: 'l1' }]);
    expect(callsOf(bridge(), 'update_task')).toEqual([{ id: 'task-9', patch: { title: 'Call Acme' } }]);
  });

  it('shows a failed apply in a toast', async () => {
    answerCommands(bridge(), { list_chat_threads: [], chat_apply_action: new Error('ai error: no such proposal') });
    useChatStore.setState({ proposed: [{ local_id: 'l1', action_type: 'start_quick_break', payload: {}, preview: { minutes: 5 } }] });
    renderPanel();
    expect(screen.getByText('Take a 5-min break')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Apply' }));
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([['Apply failed', 'ai error: no such proposal']]),
    );
  });

  it('deletes a conversation after confirmation', async () => {
    const threads = [thread('t1', new Date(2026, 4, 20, 9), 'Plan'), thread('t2', new Date(2026, 4, 20, 8))];
    answerCommands(bridge(), { list_chat_threads: threads, delete_chat_thread: null });
    useChatStore.setState({ threads });
    render(<CopilotChatPanel initialShowHistory onClose={() => {}} />);
    const history = screen.getByTestId('chat-history');
    await userEvent.click(within(history).getAllByRole('button', { name: 'Delete conversation' })[0]);
    const dialog = await screen.findByTestId('confirm-dialog');
    expect(dialog.textContent).toContain(`"\u2068Plan\u2069" will be permanently removed. This can't be undone.`);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByTestId('confirm-dialog')).toBeNull());
    expect(callsOf(bridge(), 'delete_chat_thread')).toEqual([{ threadId: 't1' }]);
    expect(within(history).queryByText('Plan')).toBeNull();
  });

  it('attaches a screenshot, and says so when capturing fails', async () => {
    answerCommands(bridge(), { list_chat_threads: [], capture_screen: { mime_type: 'image/png', data: 'AAAA', width: 800, height: 600 } });
    renderPanel();
    await userEvent.click(screen.getByRole('button', { name: 'Attach screenshot' }));
    expect(await screen.findByRole('img', { name: 'screen-800x600.png' })).toBeTruthy();
    expect(screen.getByText(/1 image attached/)).toBeTruthy();

    answerCommands(bridge(), { list_chat_threads: [], capture_screen: new Error('unknown command') });
    await userEvent.click(screen.getByRole('button', { name: 'Attach screenshot' }));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['Screenshot failed']));
  });

  it('says before sending which attached images the provider does not take, and sends only the others', async () => {
    answerCommands(bridge(), { chat_send: 't1', list_chat_threads: [], has_anthropic_api_key: true });
    useSettingsStore.setState({ values: { 'ai.provider': 'anthropic' } });
    const { container } = renderPanel();
    const input = container.querySelector('input[type=file]') as HTMLInputElement;
    await userEvent.upload(input, [
      new File(['png'], 'chart.png', { type: 'image/png' }),
      new File(['bmp'], 'scan.bmp', { type: 'image/bmp' }),
    ]);
    expect((await screen.findByTestId('image-types-notice')).textContent).toBe(
      'This provider takes PNG, JPEG, GIF and WebP images: scan.bmp is not sent.',
    );
    const composer = screen.getByRole('textbox', { name: 'Message' });
    await waitFor(() => expect((composer as HTMLTextAreaElement).disabled).toBe(false));
    fireEvent.change(composer, { target: { value: 'What is this?' } });
    fireEvent.keyDown(composer, { key: 'Enter' });
    await waitFor(() => expect(callsOf(bridge(), 'chat_send')).toHaveLength(1));
    expect(callsOf(bridge(), 'chat_send')[0]).toMatchObject({ images: [{ mime_type: 'image/png', data: btoa('png') }] });
  });

  it('in the drawer, puts the caret in the message field once the key is known, and gives the focus back on Escape', async () => {
    let answerKey: (has: boolean) => void = () => {};
    answerCommands(bridge(), { list_chat_threads: [], has_openai_api_key: () => new Promise((resolve) => (answerKey = resolve)) });
    useSettingsStore.setState({ values: { 'ai.provider': 'openai' } });
    render(
      <>
        <button type="button">Opener</button>
        <CopilotDrawer />
      </>,
    );
    const opener = screen.getByRole('button', { name: 'Opener' });
    opener.focus();
    act(() => useChatStore.getState().setOpen(true));
    const field = (await screen.findByRole('textbox', { name: 'Message' })) as HTMLTextAreaElement;
    // The key is looked up as the drawer opens: until it is known the field cannot be typed in.
    expect(field.disabled).toBe(true);
    expect(document.activeElement).not.toBe(field);
    await act(async () => answerKey(true));
    await waitFor(() => expect(document.activeElement).toBe(field));
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(useChatStore.getState().open).toBe(false));
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });

  it('cannot send without the chosen provider\u2019s key, and can with a local one', async () => {
    answerCommands(bridge(), { list_chat_threads: [], has_openai_api_key: false });
    useSettingsStore.setState({ values: { 'ai.provider': 'openai' } });
    const { unmount } = renderPanel();
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Set your OpenAI API key in Settings → AI provider to enable chat.');
    expect((screen.getByRole('textbox', { name: 'Message' }) as HTMLTextAreaElement).disabled).toBe(true);
    unmount();
    useSettingsStore.setState({ hasGeminiKey: false, values: { 'ai.provider': 'ollama' } });
    renderPanel();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
