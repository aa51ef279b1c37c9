import type { Completion, CompletionContext, CompletionResult } from '@codemirror/autocomplete';
import type { EditorView } from '@codemirror/view';
import { localDay } from '../../lib/dates';
import { clockTime } from '../../lib/localDates';

export interface SlashCommand {
  label: string;
  detail: string;
  /** The text put in place of the slash and the letters after it. */
  text: () => string;
  /** Caret offset inside the text; after it when absent. */
  caret?: number;
}

const fixed = (label: string, detail: string, text: string, caret?: number): SlashCommand => ({
  label,
  detail,
  text: () => text,
  caret,
});

export const SLASH_COMMANDS: readonly SlashCommand[] = [
  fixed('Heading 1', '# Heading', '# '),
  fixed('Heading 2', '## Sub-heading', '## '),
  fixed('Heading 3', '### Smaller', '### '),
  fixed('Bold', '**bold**', '**bold**', 2),
  fixed('Italic', '*italic*', '*italic*', 1),
  fixed('Bullet list', '- item', '- '),
  fixed('Numbered list', '1. item', '1. '),
  fixed('Task', '- [ ] task', '- [ ] '),
  fixed('Checkbox', '- [ ] task', '- [ ] '),
  fixed('Quote', '> quote', '> '),
  fixed('Inline code', '`code`', '`code`', 1),
  fixed('Code block', 'fenced code', '```\n\n```', 4),
  fixed('Link', '[text](url)', '[text](https://)', 1),
  fixed('Image', '![alt](url)', '![alt](https://)', 2),
  fixed('Horizontal rule', '---', '---\n'),
  fixed('Table', '3x2 markdown table', '| Col 1 | Col 2 | Col 3 |\n| --- | --- | --- |\n|  |  |  |\n'),
  { label: 'Date (today)', detail: 'YYYY-MM-DD', text: () => localDay() },
  {
    label: 'Time (now)',
    detail: 'HH:MM',
    text: () => clockTime(new Date()),
  },
];

/** Replaces the slash and the letters typed after it (from-1 to to) with the command's text. */
function applyCommand(cmd: SlashCommand) {
  return (view: EditorView, _c: Completion, from: number, to: number) => {
    const start = from - 1;
    const text = cmd.text();
    view.dispatch({
      changes: { from: start, to, insert: text },
      selection: { anchor: start + (cmd.caret ?? text.length) },
      userEvent: 'input.complete',
    });
  };
}

const OPTIONS: Completion[] = SLASH_COMMANDS.map((cmd) => ({
  label: cmd.label,
  detail: cmd.detail,
  type: 'text',
  apply: applyCommand(cmd),
}));

/**
 * Offers the commands right after a slash word; the letters after the slash are matched against
 * the labels by the completion list's own matching. The slash must start a word: inside a URL
 * ("https://") Enter has to stay a line break.
 */
export function slashCompletionSource(ctx: CompletionContext): CompletionResult | null {
  const word = ctx.matchBefore(/(?<=^|\s)\/[\w-]*/);
  if (!word) return null;
  return { from: word.from + 1, options: OPTIONS, validFor: /^[\w-]*$/ };
}
