import { acceptCompletion, completionStatus, currentCompletions } from '@codemirror/autocomplete';
import { EditorView } from '@codemirror/view';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { localDay } from '../../lib/dates';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { MarkdownEditor, type MarkdownEditorHandle } from './MarkdownEditor';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let bridge: FakeBridge;
let title: () => Promise<unknown>;

beforeEach(() => {
  bridge = installFakeBridge();
  title = async () => 'Example page';
  answerCommands(bridge, { fetch_page_title: () => title() });
});
afterEach(() => {
  cleanup();
  removeBridge();
});

const view = () => EditorView.findFromDOM(screen.getByTestId('markdown-editor').querySelector('.cm-editor') as HTMLElement)!;
const text = () => view().state.doc.toString();

function mount(value = '', onDropFiles?: (files: File[]) => void) {
  const onChange = vi.fn();
  const ref = createRef<MarkdownEditorHandle>();
  const utils = render(<MarkdownEditor ref={ref} value={value} onChange={onChange} onDropFiles={onDropFiles} />);
  return { onChange, ref, ...utils };
}

function typeText(typed: string) {
  act(() => {
    const v = view();
    const at = v.state.selection.main.head;
    v.dispatch({ changes: { from: at, insert: typed }, selection: { anchor: at + typed.length }, userEvent: 'input.type' });
  });
}

// The list refuses Enter for a moment after it opens, so that a quick Enter stays a line break.
const settle = () => new Promise((r) => setTimeout(r, 120));

const labels = () => currentCompletions(view().state).map((c) => c.label);

function paste(data: { text?: string; files?: File[] }) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', {
    value: {
      items: (data.files ?? []).map((f) => ({ kind: 'file', getAsFile: () => f })),
      getData: (type: string) => (type === 'text/plain' ? (data.text ?? '') : ''),
    },
  });
  act(() => {
    view().contentDOM.dispatchEvent(event);
  });
  return event;
}

describe('MarkdownEditor', () => {
  it('offers every slash command after a lone slash, and matching ones after letters', async () => {
    mount();
    typeText('/');
    await waitFor(() => expect(completionStatus(view().state)).toBe('active'));
    expect(labels()).toHaveLength(18);
    typeText('ta');
    await waitFor(() => expect(labels()).toEqual(expect.arrayContaining(['Table', 'Task'])));
  });

  it('replaces the slash word with the command text and puts the caret inside it', async () => {
    const { onChange } = mount('Intro\n');
    act(() => view().dispatch({ selection: { anchor: 6 } }));
    typeText('/bol');
    await waitFor(() => expect(labels()[0]).toBe('Bold'));
    await settle();
    act(() => {
      acceptCompletion(view());
    });
    expect(text()).toBe('Intro\n**bold**');
    expect(view().state.selection.main.head).toBe(8);
    expect(onChange).toHaveBeenLastCalledWith('Intro\n**bold**');

    act(() => view().dispatch({ selection: { anchor: view().state.doc.length } }));
    typeText(' /date');
    await waitFor(() => expect(labels()[0]).toBe('Date (today)'));
    await settle();
    act(() => {
      acceptCompletion(view());
    });
    expect(text()).toBe(`Intro\n**bold** ${localDay()}`);
  });

  it('offers nothing after a slash inside a word or link', async () => {
    mount();
    typeText('see https://');
    // The list's source is asked after a pause in typing; until it answers the list is pending.
    expect(completionStatus(view().state)).toBe('pending');
    await waitFor(() => expect(completionStatus(view().state)).not.toBe('pending'));
    expect(completionStatus(view().state)).toBeNull();
  });

  it('pastes a web address as a link titled by its page', async () => {
    let answer: (t: string | null) => void = () => {};
    title = () => new Promise((r) => (answer = r));
    mount('A ');
    act(() => view().dispatch({ selection: { anchor: 2 } }));
    const event = paste({ text: '  https://example.org/a  ' });
    expect(event.defaultPrevented).toBe(true);
    expect(text()).toBe('A [Loading…](https://example.org/a)');
    expect(callsOf(bridge, 'fetch_page_title')).toEqual([{ url: 'https://example.org/a' }]);
    await act(async () => answer('Example'));
    expect(text()).toBe('A [Example](https://example.org/a)');
  });

  it('uses the address itself when the page has no title, and leaves the placeholder when the lookup fails', async () => {
    title = async () => null;
    mount();
    paste({ text: 'https://a.org' });
    await waitFor(() => expect(text()).toBe('[https://a.org](https://a.org)'));

    let fail: (e: unknown) => void = () => {};
    title = () => new Promise((_, reject) => (fail = reject));
    paste({ text: ' https://b.org' });
    expect(callsOf(bridge, 'fetch_page_title')).toHaveLength(2);
    // Everything the failed lookup leads to runs before the next task.
    await act(async () => {
      fail({ kind: 'network', message: 'down' });
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(text()).toBe('[https://a.org](https://a.org)[Loading…](https://b.org)');
  });

  it('hands pasted files to the drop handler and inserts nothing itself', () => {
    const onDrop = vi.fn();
    mount('x', onDrop);
    const file = new File(['png'], 'clip.png', { type: 'image/png' });
    const event = paste({ files: [file] });
    expect(event.defaultPrevented).toBe(true);
    expect(onDrop).toHaveBeenCalledWith([file]);
    expect(text()).toBe('x');
  });

  it('takes a new value from outside and moves the caret to a heading line', () => {
    const { rerender, ref } = mount('one');
    rerender(<MarkdownEditor ref={ref} value={'# A\n\n## B\nend'} onChange={() => {}} />);
    expect(text()).toBe('# A\n\n## B\nend');
    act(() => ref.current!.scrollToLine(2));
    expect(view().state.selection.main.head).toBe(5);
    act(() => ref.current!.scrollToLine(99));
    expect(view().state.selection.main.head).toBe(10);
  });
});

describe('the editor and the keyboard', () => {
  it('says how to leave it: Tab indents, Escape then Tab goes on', async () => {
    const user = userEvent.setup();
    render(<MarkdownEditor value="line" onChange={vi.fn()} />);
    const content = screen.getByRole('textbox', { name: 'Note text' });
    const description = document.getElementById(content.getAttribute('aria-describedby') ?? '');
    expect(description?.textContent).toBe('Tab indents. To leave the editor, press Escape, then Tab.');
    act(() => view().focus());
    await user.keyboard('{Tab}');
    expect(content.contains(document.activeElement)).toBe(true);
    expect(text()).toBe('  line');
    // The editor reads the key codes: after Escape it leaves the next Tab to the page.
    const tab = () => fireEvent.keyDown(content, { key: 'Tab', code: 'Tab', keyCode: 9 });
    expect(tab()).toBe(false);
    fireEvent.keyDown(content, { key: 'Escape', code: 'Escape', keyCode: 27 });
    expect(tab()).toBe(true);
  });
});
