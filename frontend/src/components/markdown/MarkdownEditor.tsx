import { autocompletion, completionKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { markdown } from '@codemirror/lang-markdown';
import {
  bracketMatching,
  defaultHighlightStyle,
  foldGutter,
  foldKeymap,
  indentOnInput,
  syntaxHighlighting,
} from '@codemirror/language';
import { highlightSelectionMatches, searchKeymap } from '@codemirror/search';
import { Compartment, EditorSelection, EditorState, Prec, RangeSetBuilder, type Extension } from '@codemirror/state';
import { oneDark } from '@codemirror/theme-one-dark';
import { Decoration, EditorView, highlightActiveLine, keymap, lineNumbers, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { forwardRef, useEffect, useId, useImperativeHandle, useRef } from 'react';
import { api } from '../../api/client';
import { slashCompletionSource } from './slashCommands';
import { ignored } from '../../api/ignored';

export interface MarkdownEditorHandle {
  /** Puts the caret at the start of a zero-based line, scrolls it into view and focuses. */
  scrollToLine: (line: number) => void;
}

export interface MarkdownEditorProps {
  value: string;
  onChange: (text: string) => void;
  onDropFiles?: (files: File[]) => void;
  className?: string;
  ariaLabel?: string;
}

const overrides = EditorView.theme({
  '&': { fontSize: '14px', height: '100%', backgroundColor: 'transparent' },
  '.cm-scroller': { fontFamily: 'JetBrains Mono, ui-monospace, monospace', lineHeight: '1.6' },
  '.cm-content': { padding: '12px 16px' },
  '.cm-gutters': { backgroundColor: 'transparent', borderRight: '1px solid rgba(255,255,255,0.05)' },
  '.cm-activeLine': { backgroundColor: 'rgba(255,255,255,0.02)' },
  '&.cm-focused': { outline: 'none' },
});

// The light page keeps the same layout with the page's own text colours.
const lightTheme = EditorView.theme({
  '&': { color: 'var(--text)' },
  '.cm-gutters': { color: 'var(--text-faint)', borderRight: '1px solid rgba(0,0,0,0.06)' },
  '.cm-activeLine': { backgroundColor: 'rgba(0,0,0,0.03)' },
  '.cm-cursor': { borderLeftColor: 'var(--accent)' },
});

const isLightPage = () => document.documentElement.dataset.theme === 'light';
// The overrides sit above the dark theme; the light colours above both.
const paletteFor = (light: boolean): Extension => (light ? Prec.highest(lightTheme) : oneDark);

const URL_ONLY = /^https?:\/\/\S+$/;

/** Swaps the first copy of a link placeholder for the page's title once it is known. */
function resolvePastedLink(view: EditorView, url: string): void {
  const placeholder = `[Loading…](${url})`;
  api.fetchPageTitle(url).then(
    (title) => {
      const at = view.state.doc.toString().indexOf(placeholder);
      if (at < 0) return;
      view.dispatch({ changes: { from: at, to: at + placeholder.length, insert: `[${title ?? url}](${url})` } });
    },
    ignored('editor', 'the placeholder stays'), // the placeholder stays
  );
}

function fileHandlers(dropFiles: { current?: (files: File[]) => void }): Extension {
  return EditorView.domEventHandlers({
    dragover: (e) => {
      e.preventDefault();
      return false;
    },
    drop: (e) => {
      const files = [...(e.dataTransfer?.files ?? [])];
      if (files.length === 0) return false;
      e.preventDefault();
      dropFiles.current?.(files);
      return true;
    },
    paste: (e, view) => {
      const data = e.clipboardData;
      if (!data) return false;
      const files = [...data.items].filter((i) => i.kind === 'file').map((i) => i.getAsFile()).filter((f): f is File => f !== null);
      if (files.length > 0) {
        e.preventDefault();
        dropFiles.current?.(files);
        return true;
      }
      const url = data.getData('text/plain').trim();
      if (!URL_ONLY.test(url)) return false;
      e.preventDefault();
      const placeholder = `[Loading…](${url})`;
      view.dispatch(view.state.replaceSelection(placeholder), { userEvent: 'input.paste' });
      resolvePastedLink(view, url);
      return true;
    },
  });
}

const LINE_DIRECTION = {
  auto: Decoration.line({ attributes: { dir: 'auto' } }),
  rtl: Decoration.line({ attributes: { dir: 'rtl' } }),
  ltr: Decoration.line({ attributes: { dir: 'ltr' } }),
};

// Markdown's own marks at a line's start: a checklist's "[x]" is no word of the line's language.
const LINE_MARKS = /^\s*(?:>\s*)*(?:#{1,6}\s+|(?:[-*+]|\d+[.)])\s+(?:\[[ xX]\]\s+)?)?/;
const STRONG = /\p{L}/u;
const RIGHT_TO_LEFT = /[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}]/u;

/** The direction of a line of Markdown: that of its first letter after the marks; "auto" without one. */
export function lineDirection(text: string): 'auto' | 'rtl' | 'ltr' {
  const words = text.replace(LINE_MARKS, '');
  const first = STRONG.exec(words)?.[0];
  if (!first) return 'auto';
  return RIGHT_TO_LEFT.test(first) ? 'rtl' : 'ltr';
}

function ownDirections(view: EditorView): DecorationSet {
  const lines = new RangeSetBuilder<Decoration>();
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = view.state.doc.lineAt(pos);
      lines.add(line.from, line.from, LINE_DIRECTION[lineDirection(line.text)]);
      pos = line.to + 1;
    }
  }
  return lines.finish();
}

/**
 * Each line takes its direction from its own text: a Hebrew line reads right to left, its list
 * marker at the right, beside English ones; the caret's moves follow each line's direction.
 */
const lineDirections: Extension = [
  EditorView.perLineTextDirection.of(true),
  ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = ownDirections(view);
      }
      update(u: ViewUpdate) {
        if (u.docChanged || u.viewportChanged) this.decorations = ownDirections(u.view);
      }
    },
    { decorations: (p) => p.decorations },
  ),
];

/** What every editor has, whatever it edits. */
function baseExtensions(): Extension[] {
  return [
    lineNumbers(),
    foldGutter(),
    highlightActiveLine(),
    history(),
    indentOnInput(),
    bracketMatching(),
    highlightSelectionMatches(),
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
    markdown(),
    autocompletion({ override: [slashCompletionSource] }),
    keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, ...foldKeymap, ...completionKeymap, indentWithTab]),
    EditorView.lineWrapping,
    lineDirections,
    Prec.high(overrides),
  ];
}

/** What the editor says of itself to a screen reader: Tab stays in it. */
export const EDITOR_HOW_TO_LEAVE = 'Tab indents. To leave the editor, press Escape, then Tab.';

let editorsMade = false;

/**
 * Makes and drops an editor the page never shows, once, unless one was shown already: the first
 * editor's code runs cold and its styles join the page, which would otherwise cost the first note
 * opened a tenth of a second or more. For a moment the page is idle.
 */
export function warmMarkdownEditor(): void {
  if (editorsMade) return;
  editorsMade = true;
  const host = document.createElement('div');
  const state = EditorState.create({ doc: '# Title\n\nSome *text*, `code` and **more**.\n\n- [ ] item\n', extensions: [...baseExtensions(), paletteFor(isLightPage())] });
  new EditorView({ state, parent: host }).destroy();
}

/** The Markdown text editor: slash commands, dropped and pasted files, pasted links as titled links. */
export const MarkdownEditor = forwardRef<MarkdownEditorHandle, MarkdownEditorProps>(function MarkdownEditor(
  { value, onChange, onDropFiles, className, ariaLabel = 'Note text' },
  ref,
) {
  const host = useRef<HTMLDivElement | null>(null);
  const view = useRef<EditorView | null>(null);
  const howToLeave = useId();
  const change = useRef(onChange);
  const dropFiles = useRef(onDropFiles);
  change.current = onChange;
  dropFiles.current = onDropFiles;

  useEffect(() => {
    editorsMade = true;
    const palette = new Compartment();
    const state = EditorState.create({
      doc: value,
      extensions: [
        ...baseExtensions(),
        palette.of(paletteFor(isLightPage())),
        EditorView.contentAttributes.of({ 'aria-label': ariaLabel, 'aria-describedby': howToLeave }),
        EditorView.updateListener.of((u) => {
          if (u.docChanged) change.current(u.state.doc.toString());
        }),
        fileHandlers(dropFiles),
      ],
    });
    const v = new EditorView({ state, parent: host.current as HTMLDivElement });
    view.current = v;
    // The page's theme can change while the editor is open.
    const watch = new MutationObserver(() => v.dispatch({ effects: palette.reconfigure(paletteFor(isLightPage())) }));
    watch.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    return () => {
      watch.disconnect();
      v.destroy();
      view.current = null;
    };
    // Created once per mount with the value of that moment; later values arrive below.
  }, []);

  useEffect(() => {
    const v = view.current;
    if (!v) return;
    const current = v.state.doc.toString();
    if (current !== value) v.dispatch({ changes: { from: 0, to: current.length, insert: value } });
  }, [value]);

  useImperativeHandle(ref, () => ({
    scrollToLine: (line: number) => {
      const v = view.current;
      if (!v) return;
      const n = Math.min(Math.max(line + 1, 1), v.state.doc.lines);
      const pos = v.state.doc.line(n).from;
      v.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: 'start' }) });
      v.focus();
    },
  }));

  return (
    <>
      <div ref={host} className={className} data-testid="markdown-editor" />
      {/* Tab indents in the editor; Escape hands Tab back to the page for a moment. */}
      <span id={howToLeave} hidden>
        {EDITOR_HOW_TO_LEAVE}
      </span>
    </>
  );
});
