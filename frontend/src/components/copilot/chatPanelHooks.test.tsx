import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatThread } from '../../api/types';
import { resetChatBookkeeping, useChatStore } from '../../stores/chatStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { screenTest } from '../../test/screenTest';
import type { Dictation } from '../voice/dictation';
import { useChatComposer, useChatKeyState, useChatPanelLoad, useThreadHistory } from './chatPanelHooks';

const bridge = screenTest(new Date(2026, 4, 20, 15, 0));
const initialChat = useChatStore.getState();
const initialSettings = useSettingsStore.getState();
afterEach(() => {
  resetChatBookkeeping();
  useChatStore.setState(initialChat, true);
  useSettingsStore.setState(initialSettings, true);
});

const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);
const thread = (id: string, title: string): ChatThread => ({ id, title, created_at: '2026-05-20T09:00:00Z', updated_at: '2026-05-20T09:00:00Z' });
const silent = (over: Partial<Dictation> = {}): Dictation => ({
  supported: true,
  listening: false,
  transcribing: false,
  transcript: '',
  error: null,
  start: vi.fn(async () => {}),
  stop: vi.fn(async () => {}),
  ...over,
});

describe("the chosen provider's key", () => {
  it.each([
    ['stored', true, true],
    ['missing', false, false],
    ['unreadable', new Error('keyring locked'), false],
  ])('is ready when it is %s: %s', async (_, answer, ready) => {
    answerCommands(bridge(), { has_openai_api_key: answer });
    useSettingsStore.setState({ values: { 'ai.provider': 'openai' } });
    const { result } = renderHook(() => useChatKeyState());
    await waitFor(() => expect(callsOf(bridge(), 'has_openai_api_key')).toHaveLength(1));
    await waitFor(() => expect(result.current.ready).toBe(ready));
    expect(result.current.name).toBe('OpenAI');
  });
});

describe('the panel', () => {
  it('reads the thread list when it has none, and stops sharing the screen when it goes', async () => {
    answerCommands(bridge(), { list_chat_threads: [thread('t1', 'Plan')] });
    const { unmount } = renderHook(() => useChatPanelLoad());
    await waitFor(() => expect(useChatStore.getState().threads.map((t) => t.id)).toEqual(['t1']));
    const off = vi.fn();
    useChatStore.setState({ setScreenSharing: off });
    unmount();
    expect(off).toHaveBeenCalledWith(false);
  });
});

describe('the composer', () => {
  it('sends the text and the images the provider takes, then is empty', async () => {
    answerCommands(bridge(), { chat_send: 't1', list_chat_threads: [] });
    useSettingsStore.setState({ values: { 'ai.provider': 'anthropic' } });
    const { result } = renderHook(() => useChatComposer(silent()));
    await act(() =>
      result.current.attachFiles([new File(['png'], 'a.png', { type: 'image/png' }), new File(['bmp'], 'b.bmp', { type: 'image/bmp' })]),
    );
    expect(result.current.imagesNotice).toBe('This provider takes PNG, JPEG, GIF and WebP images: b.bmp is not sent.');
    act(() => result.current.setText('  look  '));
    act(() => result.current.submit());
    await waitFor(() => expect(callsOf(bridge(), 'chat_send')).toHaveLength(1));
    expect(callsOf(bridge(), 'chat_send')[0]).toMatchObject({ userMessage: 'look', images: [{ mime_type: 'image/png', data: btoa('png') }] });
    expect(result.current.text).toBe('');
    expect(result.current.attachments).toEqual([]);
    expect(result.current.blank).toBe(true);
  });

  it('says so when the send or a screenshot fails', async () => {
    answerCommands(bridge(), { chat_send: new Error('no network'), capture_screen: new Error('no display') });
    const { result } = renderHook(() => useChatComposer(silent()));
    act(() => result.current.setText('hi'));
    act(() => result.current.submit());
    act(() => result.current.screenshot());
    await waitFor(() => expect(toasts().sort()).toEqual([['Screenshot failed', 'no display'], ['Send failed', 'no network']]));
    expect(result.current.shooting).toBe(false);
    expect(result.current.attachments).toEqual([]);
  });

  it('puts a transcript after the text there was when dictation started', () => {
    const start = vi.fn(async () => {});
    const { result, rerender } = renderHook(({ d }) => useChatComposer(d), { initialProps: { d: silent({ start }) } });
    act(() => result.current.setText('Remind me'));
    act(() => result.current.toggleDictation());
    expect(start).toHaveBeenCalled();
    rerender({ d: silent({ transcript: 'to call Ann' }) });
    expect(result.current.text).toBe('Remind me to call Ann');
  });
});

describe('the history', () => {
  it('deletes the thread asked for once confirmed, and closes itself on a pick in the sidebar', async () => {
    answerCommands(bridge(), { delete_chat_thread: null, get_chat_thread: [] });
    useChatStore.setState({ threads: [thread('t1', 'Plan'), thread('t2', 'Trip')] });
    const { result } = renderHook(() => useThreadHistory(true, true));
    act(() => result.current.askDelete('t1'));
    expect(result.current.confirmThread?.title).toBe('Plan');
    await act(() => result.current.confirmDelete());
    expect(callsOf(bridge(), 'delete_chat_thread')).toEqual([{ threadId: 't1' }]);
    expect(result.current.confirmId).toBeNull();
    expect(result.current.groups.flatMap((g) => g.threads.map((t) => t.id))).toEqual(['t2']);
    act(() => result.current.selectThread('t2'));
    expect(result.current.showHistory).toBe(false);
  });

  it('says why a delete or an open failed, and keeps the thread', async () => {
    answerCommands(bridge(), { delete_chat_thread: new Error('disk full'), get_chat_thread: new Error('gone') });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    useChatStore.setState({ threads: [thread('t1', 'Plan')] });
    const { result } = renderHook(() => useThreadHistory(false, true));
    act(() => result.current.askDelete('t1'));
    await act(() => result.current.confirmDelete());
    expect(alert).toHaveBeenCalledWith('Delete failed: disk full');
    expect(result.current.confirmId).toBeNull();
    expect(useChatStore.getState().threads).toHaveLength(1);
    act(() => result.current.selectThread('t1'));
    await waitFor(() => expect(toasts()).toEqual([['Could not open conversation', 'gone']]));
    expect(result.current.showHistory).toBe(true);
    alert.mockRestore();
  });
});
