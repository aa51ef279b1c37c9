import { act, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../api/types';
import { answerCommands, callsOf } from '../../test/commands';
import { DictationButton } from './DictationButton';
import { appendTranscript, explainDictationError } from './dictation';
import { EmbeddingsCard, MicrophoneCard, PiperVoiceCard, WhisperCard } from './IntegrationsPanel';
import { pickBestVoice, stripMarkdownForSpeech, useSpeakReplies } from './speech';
import { bridgeTest } from '../../test/bridgeTest';

const bridge = bridgeTest();

// The voice commands fail with plain texts.
const textFailure = (text: string) => () => Promise.reject(text);

describe('dictation', () => {
  it('explains known failures and passes others through', () => {
    const cases: Array<[string, RegExp]> = [
      ['[voice-stt] captured 0 samples — check mic permission', /^No audio was captured/],
      ['[voice-stt] no input device available', /^No microphone detected/],
      ['Permission denied', /microphone permission/],
      ['[voice-stt] no STT provider yet. Open Settings', /install "Local transcription \(Whisper\)"\.$/],
      ['[voice-stt] whisper exited Some(3): boom', /^\[voice-stt\] whisper exited Some\(3\): boom$/],
    ];
    for (const [text, hint] of cases) expect(explainDictationError(text)).toMatch(hint);
  });

  it('appends the transcript to what the field held', () => {
    expect(appendTranscript('Buy milk  ', 'and eggs')).toBe('Buy milk and eggs');
    expect(appendTranscript('', 'hello')).toBe('hello');
    expect(appendTranscript('keep', '')).toBe('keep');
  });

  function Field({ lang }: { lang?: string }) {
    const [text, setText] = useState('Note:');
    return (
      <>
        <output data-testid="text">{text}</output>
        <DictationButton value={text} onChange={setText} lang={lang} />
      </>
    );
  }

  it('records, transcribes and appends to the field', async () => {
    answerCommands(bridge(), {
      voice_record_start: { sample_rate: 48000, channels: 1 },
      voice_record_stop_transcribe: { text: 'call the bank', provider: 'whisper-cpp' },
    });
    render(<Field lang="de" />);
    const button = screen.getByRole('button', { name: 'Toggle voice input' });
    fireEvent.click(button);
    await waitFor(() => expect(button.getAttribute('aria-pressed')).toBe('true'));
    expect(button.title).toBe('Stop dictation');
    fireEvent.click(button);
    await waitFor(() => expect(screen.getByTestId('text').textContent).toBe('Note: call the bank'));
    expect(callsOf(bridge(), 'voice_record_stop_transcribe')).toEqual([{ language: 'de' }]);
    expect(button.getAttribute('data-dictation')).toBe('idle');
  });

  it('shows the hint when the recording fails and leaves the field alone', async () => {
    answerCommands(bridge(), {
      voice_record_start: { sample_rate: 16000, channels: 1 },
      voice_record_stop_transcribe: textFailure('[voice-stt] captured 0 samples — check mic permission'),
    });
    render(<Field />);
    const button = screen.getByRole('button', { name: 'Toggle voice input' });
    fireEvent.click(button);
    await waitFor(() => expect(button.getAttribute('aria-pressed')).toBe('true'));
    fireEvent.click(button);
    expect((await screen.findByRole('alert')).textContent).toMatch(/^No audio was captured/);
    expect(screen.getByTestId('text').textContent).toBe('Note:');
    expect(callsOf(bridge(), 'voice_record_stop_transcribe')).toEqual([{ language: null }]);
  });
});

describe('spoken replies', () => {
  it('strips Markdown for speech', () => {
    const cases: Array<[string, string]> = [
      ['# Plan\n- **Buy** milk\n2. _Call_ [Ann](https://x)', 'Plan Buy milk Call Ann'],
      ['```\ncode only\n```', ''],
      ['Use `npm ci` | then > quote', 'Use npm ci then > quote'],
      ['> quoted\n![alt text](a.png)', 'quoted alt text'],
      ['See <quillo-link task="1">the task</quillo-link>.', 'See the task.'],
    ];
    for (const [input, spoken] of cases) expect(stripMarkdownForSpeech(input)).toBe(spoken);
  });

  it('picks the most natural voice for the language', () => {
    const v = (name: string, lang: string, localService = false) =>
      ({ name, lang, localService, default: false, voiceURI: name }) as SpeechSynthesisVoice;
    expect(pickBestVoice([], 'en-US')).toBeNull();
    const voices = [v('Fred', 'en-US'), v('Samantha', 'en-US'), v('Ava (Premium)', 'en-US'), v('Anna', 'de-DE')];
    expect(pickBestVoice(voices, 'en-US')?.name).toBe('Ava (Premium)');
    expect(pickBestVoice([v('Samantha', 'en-US'), v('Anna', 'de-DE')], 'de-DE')?.name).toBe('Anna');
    // Equal scores: the earlier voice wins.
    expect(pickBestVoice([v('A', 'en-GB'), v('B', 'en-GB')], 'en-US')?.name).toBe('A');
  });

  const msg = (id: string, content: string, role: 'user' | 'model' = 'model', createdAt = new Date()): ChatMessage => ({
    id,
    thread_id: 't',
    role,
    content,
    tool_calls: null,
    created_at: createdAt.toISOString(),
  });

  it('speaks each new reply once through the local program, never the ones already shown', async () => {
    answerCommands(bridge(), {
      voice_check_piper: { installed: true, binary_path: '/p', voice_id: 'v', voice_path: '/v' },
      voice_synthesize: { audio_base64: 'UklGRg==', audio_mime: 'audio/wav', duration_ms: 3 },
    });
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    const setPlaying = vi.fn();
    const old = msg('m0', 'Earlier reply', 'model', new Date(Date.now() - 60000));
    const { rerender } = renderHook((props: { messages: ChatMessage[]; busy: boolean }) =>
      useSpeakReplies({ enabled: true, setPlaying, ...props }), { initialProps: { messages: [old], busy: false } });
    await waitFor(() => expect(callsOf(bridge(), 'voice_check_piper')).toHaveLength(1));
    await act(async () => {});

    const first = msg('just-finished', '**Done.** Added the task.');
    rerender({ messages: [old, msg('u1', 'thanks', 'user'), first], busy: false });
    await waitFor(() => expect(callsOf(bridge(), 'voice_synthesize')).toEqual([{ text: 'Done. Added the task.', opts: null }]));
    rerender({ messages: [old, first], busy: false });
    const second = msg('just-finished', 'Second reply');
    rerender({ messages: [old, first, second], busy: false });
    await waitFor(() => expect(callsOf(bridge(), 'voice_synthesize')).toHaveLength(2));
    expect(play).toHaveBeenCalledTimes(2);

    // Sending a new turn stops the reading.
    setPlaying.mockClear();
    rerender({ messages: [old, first, second], busy: true });
    expect(setPlaying).toHaveBeenCalledWith(false);
    play.mockRestore();
    pause.mockRestore();
  });
});

describe('integrations cards', () => {
  it('lists microphones with the default named and stores the choice', async () => {
    answerCommands(bridge(), {
      voice_list_input_devices: [
        { name: 'Desk Mic', is_default: true },
        { name: 'Headset', is_default: false },
      ],
      get_settings: { 'voice.input_device': 'Headset' },
      update_settings: null,
    });
    render(<MicrophoneCard />);
    const select = screen.getByRole('combobox', { name: 'Microphone input device' });
    await waitFor(() => expect(select.textContent).toContain('Headset'));
    fireEvent.click(screen.getByRole('button', { name: 'Request mic access' }));
    await waitFor(() => expect(callsOf(bridge(), 'voice_open_mic_settings')).toHaveLength(1));
    expect(callsOf(bridge(), 'voice_request_mic_permission')).toHaveLength(1);
  });

  it('shows as status what was checked: the device list and the embedding server', async () => {
    answerCommands(bridge(), {
      voice_list_input_devices: textFailure('[voice-stt] list input devices: Connection refused'),
      get_settings: {},
      ollama_embed: textFailure('Ollama embed request: Could not connect to server'),
    });
    const { unmount } = render(
      <>
        <MicrophoneCard />
        <EmbeddingsCard />
      </>,
    );
    expect(screen.getAllByText('Checking…')).toHaveLength(2);
    await waitFor(() => expect(screen.getAllByText('Unavailable')).toHaveLength(2));
    expect(screen.queryByText('Available')).toBeNull();
    expect(callsOf(bridge(), 'ollama_embed')).toEqual([{ inputs: ['ping'], model: null }]);
    expect(screen.getByTestId('embeddings-reason').textContent).toBe('Ollama embed request: Could not connect to server');
    unmount();

    answerCommands(bridge(), {
      voice_list_input_devices: [{ name: 'Desk Mic', is_default: true }],
      get_settings: {},
      ollama_embed: { model: 'nomic-embed-text', embeddings: [[0.1, 0.2]], address: 'http://127.0.0.1:11434' },
    });
    render(
      <>
        <MicrophoneCard />
        <EmbeddingsCard />
      </>,
    );
    await waitFor(() => expect(screen.getAllByText('Available')).toHaveLength(2));
    // The card says which server it asked.
    expect(screen.getByTestId('embeddings-address').textContent).toBe('Ollama server: http://127.0.0.1:11434');
  });

  it('names the speech model that was found', async () => {
    answerCommands(bridge(), {
      voice_check_whisper: { installed: true, binary_path: '/b/whisper-cli', model_id: 'ggml-tiny.en.bin', model_path: '/m/ggml-tiny.en.bin' },
    });
    render(<WhisperCard />);
    expect(await screen.findByText(/^ggml-tiny\.en model · /)).toBeTruthy();
    expect(screen.queryByText(/ggml-base/)).toBeNull();
  });

  it('shows a failed install and keeps Install available', async () => {
    answerCommands(bridge(), {
      voice_check_piper: { installed: false, binary_path: null, voice_id: null, voice_path: null },
      voice_install_piper: textFailure('download `https://x/piper.tar.gz`: checksum mismatch'),
    });
    render(<PiperVoiceCard />);
    fireEvent.click(await screen.findByRole('button', { name: /Install/ }));
    expect((await screen.findByRole('alert')).textContent).toContain('checksum mismatch');
    expect(screen.getByRole('button', { name: /Install/ })).toBeTruthy();
  });
});
