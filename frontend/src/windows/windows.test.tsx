import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeBridge, flush, type FakeBridge } from '../test/fakeBridge';
import { answerCommands, callsOf, commandNames } from '../test/commands';
import { project } from '../test/fixtures';
import { CapturePopover } from './CapturePopover';
import { ResultWindow } from './ResultWindow';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  cleanup();
  removeBridge();
  vi.useRealTimers();
});

const skill = { id: 's1', name: 'Summarize', icon: 'Sparkles', system_prompt: '', in_popover: 1, position: 0, created_at: '' };
const base = {
  get_settings: {},
  list_projects: [project('w', 'Work'), project('i', 'Inbox')],
  list_popover_skills: [skill],
};

async function openPopover(text: string, answers: Record<string, unknown> = {}) {
  answerCommands(bridge, { ...base, ...answers } as never);
  render(<CapturePopover />);
  await act(flush);
  act(() => bridge.deliver('capture:open', text));
}

describe('capture popover', () => {
  it('sizes itself, waits for text, then shows its first line', async () => {
    answerCommands(bridge, base);
    render(<CapturePopover />);
    await act(flush);
    expect(screen.getByText('Capturing…')).toBeTruthy();
    expect(new Set(callsOf(bridge, 'plugin:window|set_size').map((a) => `${a.width}x${a.height}`))).toEqual(new Set(['420x104']));
    act(() => bridge.deliver('capture:open', '  \n\nBuy milk\nand bread  '));
    expect(screen.getByTestId('capture-preview').textContent).toBe('Buy milk');
    expect(screen.getByLabelText('Project').textContent).toContain('I');
  });

  it('a primary press on the bare pill moves the window; presses on its controls do not', async () => {
    await openPopover('Call the plumber', { start_window_drag: null });
    fireEvent.mouseDown(screen.getByLabelText('Save as task'), { button: 0 });
    fireEvent.mouseDown(screen.getByTestId('capture-pill'), { button: 2 });
    expect(commandNames(bridge)).not.toContain('start_window_drag');
    fireEvent.mouseDown(screen.getByTestId('capture-preview'), { button: 0 });
    expect(commandNames(bridge).filter((n) => n === 'start_window_drag')).toHaveLength(1);
    fireEvent.mouseDown(screen.getByTestId('capture-pill'), { button: 0 });
    expect(commandNames(bridge).filter((n) => n === 'start_window_drag')).toHaveLength(2);
  });

  it('previews a right-to-left text in its own direction, the whole text isolated in its tooltip', async () => {
    const text = 'שלום עולם — קנה חלב 2L ולחם טרי לכל השבוע הקרוב עם הילדים והחברים';
    await openPopover(text);
    const preview = screen.getByTestId('capture-preview');
    expect(preview.getAttribute('dir')).toBe('auto');
    expect(preview.textContent).toBe(`${Array.from(text).slice(0, 48).join('')}…`);
    expect(preview.getAttribute('title')).toBe(`\u2068${text}\u2069`);
  });

  it('asks for text when opened with none', async () => {
    await openPopover('   ');
    expect(screen.getByText('Copy text first (Ctrl+C), then trigger capture.')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Close'));
    expect(commandNames(bridge)).toContain('hide_capture');
  });

  it('save as task hands a seed to the main window and hides', async () => {
    await openPopover('Call the plumber');
    await act(async () => fireEvent.click(screen.getByLabelText('Save as task')));
    expect(bridge.emit).toHaveBeenCalledWith('capture:new_task', { title: 'Call the plumber', notes: null, project_id: 'i' });
    expect(commandNames(bridge)).toEqual(expect.arrayContaining(['surface_main_window', 'hide_capture']));
  });

  it('a failed note save stays open with the text and the reason', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await openPopover('Meeting notes', { ai_format_note: 'Meeting notes', create_note: new Error('database is read-only') });
    await act(async () => fireEvent.click(screen.getByLabelText('Save as note')));
    expect(screen.getByRole('alert').textContent).toBe('Save failed: database is read-only');
    expect(commandNames(bridge)).not.toContain('hide_capture');
    // The loss of focus while the failure shows does not hide it either.
    act(() => window.dispatchEvent(new Event('blur')));
    await act(async () => vi.advanceTimersByTime(3000));
    expect(commandNames(bridge)).not.toContain('hide_capture');
    expect(screen.getByTestId('capture-preview').textContent).toBe('Meeting notes');
  });

  it('a skill answer goes to the result window; a failure shows for 3 seconds', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await openPopover('Long text', { run_skill: 'Short' });
    await act(async () => fireEvent.click(screen.getByLabelText('Summarize')));
    expect(callsOf(bridge, 'show_result')).toEqual([{ source: 'Long text', result: 'Short', label: 'Summarize' }]);

    answerCommands(bridge, { ...base, run_skill: new Error('no API key') });
    await act(async () => fireEvent.click(screen.getByLabelText('Summarize')));
    expect(screen.getByRole('alert').textContent).toBe('Skill failed: no API key');
    await act(async () => vi.advanceTimersByTime(3000));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByLabelText('Summarize')).toBeTruthy();
  });

  it('without speech recognition, dictation says so and comes back', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await openPopover('Some text');
    fireEvent.click(screen.getByLabelText('Start dictation'));
    expect(screen.getByText('Voice not supported in this build')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(2000));
    expect(screen.getByLabelText('Start dictation')).toBeTruthy();
  });

  it('dictation appends final and pending words to the text, and a second click stops it', async () => {
    const made: FakeRecognition[] = [];
    class FakeRecognition {
      lang = '';
      continuous = false;
      interimResults = false;
      onresult: ((e: unknown) => void) | null = null;
      onerror: (() => void) | null = null;
      onend: (() => void) | null = null;
      start = vi.fn();
      stop = vi.fn();
      constructor() {
        made.push(this);
      }
    }
    vi.stubGlobal('webkitSpeechRecognition', FakeRecognition);
    try {
      await openPopover('Call Ann');
      fireEvent.click(screen.getByLabelText('Start dictation'));
      const r = made[0];
      expect([r.lang, r.continuous, r.interimResults, r.start.mock.calls.length]).toEqual(['en-US', true, true, 1]);
      const result = (transcript: string, isFinal: boolean) => Object.assign([{ transcript }], { isFinal });
      act(() => r.onresult?.({ results: [result('about the', true), result('lease', false)] }));
      expect(screen.getByTestId('capture-popover').dataset.text).toBe('Call Ann about the lease');
      fireEvent.click(screen.getByLabelText('Stop dictation'));
      expect(r.stop).toHaveBeenCalled();
      expect(screen.getByLabelText('Start dictation')).toBeTruthy();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('a tooltip opens after the pointer rests on a button, and at once on the next one', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await openPopover('x');
    const wrapper = (name: string) => screen.getByLabelText(name).parentElement as HTMLElement;
    fireEvent.pointerEnter(wrapper('Save as task'));
    expect(screen.queryByRole('tooltip')).toBeNull();
    await act(async () => vi.advanceTimersByTime(120));
    expect(screen.getByRole('tooltip').textContent).toBe('Save as taskLands in the picked project, scheduled today');
    fireEvent.pointerLeave(wrapper('Save as task'));
    fireEvent.pointerEnter(wrapper('Save as note'));
    expect(screen.getByRole('tooltip').textContent).toContain('AI-formats the text into clean markdown');
  });

  it('a refused auto-capture switch flips back', async () => {
    await openPopover('x', { get_settings: { 'capture.auto_on_copy': 'true' }, update_settings: new Error('nope') });
    const button = screen.getByLabelText('Toggle auto capture');
    expect(button.className).toContain('text-accent');
    await act(async () => fireEvent.click(button));
    expect(callsOf(bridge, 'update_settings')).toEqual([{ patch: { 'capture.auto_on_copy': 'false' } }]);
    expect(screen.getByLabelText('Toggle auto capture').className).toContain('text-accent');
  });

  it('the panel grows the window upward when only the top has room; Escape closes it, then the popover', async () => {
    const ten = Array.from({ length: 10 }, (_, i) => project(`p${i}`, `Project ${i}`));
    await openPopover('x', {
      list_projects: ten,
      'plugin:window|current_monitor': { position: { x: 0, y: 0 }, size: { width: 1920, height: 1256 }, scale_factor: 1 },
      'plugin:window|outer_position': { x: 40, y: 900 },
    });
    await act(async () => fireEvent.click(screen.getByLabelText('Project')));
    await act(flush);
    expect(callsOf(bridge, 'plugin:window|set_size').at(-1)).toEqual({ width: 420, height: 560 });
    expect(callsOf(bridge, 'plugin:window|set_position').at(-1)).toEqual({ x: 40, y: 396 });
    expect(screen.getAllByTestId('capture-project')).toHaveLength(10);

    await act(async () => fireEvent.keyDown(window, { key: 'Escape' }));
    expect(callsOf(bridge, 'plugin:window|set_size').at(-1)).toEqual({ width: 420, height: 104 });
    expect(callsOf(bridge, 'plugin:window|set_position').at(-1)).toEqual({ x: 40, y: 900 });
    expect(commandNames(bridge)).not.toContain('hide_capture');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(commandNames(bridge)).toContain('hide_capture');
  });

  it('a new opening does not move the window back to where an earlier panel found it', async () => {
    await openPopover('x', { 'plugin:window|outer_position': { x: 40, y: 900 } });
    await act(async () => fireEvent.click(screen.getByLabelText('Project')));
    await act(flush);
    const moves = callsOf(bridge, 'plugin:window|set_position').length;
    act(() => bridge.deliver('capture:open', 'next copy'));
    await act(flush);
    expect(callsOf(bridge, 'plugin:window|set_position')).toHaveLength(moves);
  });

  it('hides on focus loss while idle', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await openPopover('x');
    act(() => window.dispatchEvent(new Event('blur')));
    await act(async () => vi.advanceTimersByTime(60));
    expect(commandNames(bridge)).toContain('hide_capture');
  });

  it('a focus loss from a dismissed opening does not hide the next one', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await openPopover('first copy');
    act(() => window.dispatchEvent(new Event('blur')));
    act(() => bridge.deliver('capture:open', 'second copy'));
    await act(async () => vi.advanceTimersByTime(100));
    expect(commandNames(bridge)).not.toContain('hide_capture');
  });
});

describe('result window', () => {
  async function openResult(answers: Record<string, unknown>, result = '**Done** and [a link](https://example.org)') {
    answerCommands(bridge, { list_projects: [project('w', 'Work'), project('i', 'Inbox')], ...answers } as never);
    render(<ResultWindow />);
    await act(flush);
    act(() => bridge.deliver('result:open', { source: 'copied text', result, label: 'Summarize' }));
  }

  it('renders the answer as Markdown beside its source', async () => {
    await openResult({});
    expect(screen.getByTestId('result-source').textContent).toBe('copied text');
    expect(screen.getByTestId('result-body').querySelector('strong')?.textContent).toBe('Done');
    expect((screen.getByLabelText('Project') as HTMLSelectElement).value).toBe('i');
  });

  it('shows an image from another host as a placeholder until it is clicked', async () => {
    await openResult({ fetch_remote_image: 'data:image/png;base64,iVBORw0KGgo=' }, 'See ![plot](https://plots.example/p.png?q=1)');
    const body = screen.getByTestId('result-body');
    expect(body.querySelector('img')).toBeNull();
    expect(callsOf(bridge, 'fetch_remote_image')).toEqual([]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /plot · Image from plots\.example\. Click to load\./ })));
    await act(flush);
    expect(callsOf(bridge, 'fetch_remote_image')).toEqual([{ url: 'https://plots.example/p.png?q=1' }]);
    expect(body.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
  });

  it('saves a task for today in the chosen project and closes', async () => {
    await openResult({ create_task: {} }, 'Ring the bank');
    fireEvent.change(screen.getByLabelText('Project'), { target: { value: 'w' } });
    await act(async () => fireEvent.click(screen.getByText('Task')));
    const [{ input }] = callsOf(bridge, 'create_task') as [{ input: Record<string, unknown> }];
    expect(input).toMatchObject({ project_id: 'w', title: 'Ring the bank', notes: null });
    expect(input.scheduled_for_date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(commandNames(bridge)).toContain('hide_result');
  });

  it.each([
    ['Task', 'create_task'],
    ['Note', 'create_note'],
  ])('a failed %s save stays open and says why', async (button, cmd) => {
    await openResult({ [cmd]: new Error('database is locked') });
    await act(async () => fireEvent.click(screen.getByText(button)));
    expect(screen.getByRole('alert').textContent).toBe('Save failed: database is locked');
    expect(commandNames(bridge)).not.toContain('hide_result');
    expect(screen.getByTestId('result-source').textContent).toBe('copied text');
    // A new answer clears the old failure.
    act(() => bridge.deliver('result:open', { source: 's', result: 'r', label: 'L' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it("the source, the answer and the skill's name take their own direction, each isolated", async () => {
    answerCommands(bridge, { list_projects: [project('i', 'Inbox')] } as never);
    render(<ResultWindow />);
    await act(flush);
    act(() => bridge.deliver('result:open', { source: 'שלום עולם 2L\nsecond line', result: 'תשובה **2L**', label: 'סיכום 2L' }));
    for (const id of ['result-source', 'result-body', 'result-label']) expect(screen.getByTestId(id).getAttribute('dir'), id).toBe('auto');
    // The source keeps its own lines, each taking its direction from its own text.
    expect(screen.getByTestId('result-source').className).toContain('whitespace-pre-wrap');
  });

  it('Escape closes the window', async () => {
    await openResult({});
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(commandNames(bridge)).toContain('hide_result');
  });
});
