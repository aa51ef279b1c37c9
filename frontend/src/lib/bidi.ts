// User text set into the app's own sentences where no element can isolate it (tooltips, the
// texts of dialogs and notices built as one string): it goes between U+2068 (first strong
// isolate) and U+2069 (pop directional isolate), so it takes its own direction and neither its
// letters nor an override character in it (U+202E and kin) reorder the app's words around it.

const FSI = '\u2068';
const PDI = '\u2069';

const EMBEDDINGS = new Set(['\u202A', '\u202B', '\u202D', '\u202E']); // LRE RLE LRO RLO
const POP_EMBEDDING = '\u202C';
const ISOLATES = new Set(['\u2066', '\u2067', '\u2068']); // LRI RLI FSI
/** Any of the controls above, or their pops. */
const CONTROL = /([\u202A-\u202E\u2066-\u2069])/;

/**
 * The text's own bidi controls, balanced so none reaches past it: a closing control without its
 * opener is dropped (a stray U+2069 would end the isolate around it early), and isolates left open
 * are closed at its end. Open embeddings and overrides end with the isolate around it; how many
 * are left open outside any isolate is counted.
 */
function balance(text: string): { text: string; openEmbeddings: number } {
  if (!CONTROL.test(text)) return { text, openEmbeddings: 0 };
  const open: string[] = [];
  let out = '';
  for (const ch of text) {
    if (EMBEDDINGS.has(ch)) {
      open.push('e');
    } else if (ch === POP_EMBEDDING) {
      if (open.at(-1) !== 'e') continue;
      open.pop();
    } else if (ISOLATES.has(ch)) {
      open.push('i');
    } else if (ch === PDI) {
      const at = open.lastIndexOf('i');
      if (at < 0) continue;
      open.length = at;
    }
    out += ch;
  }
  const isolates = open.filter((o) => o === 'i').length;
  // Closing the isolates ends the embeddings inside them; those opened before the first stay.
  const firstIsolate = open.indexOf('i');
  return { text: out + PDI.repeat(isolates), openEmbeddings: firstIsolate < 0 ? open.length : firstIsolate };
}

/** The user's text, isolated for a sentence of the app's: "Delete “⁨name⁩”?". */
export function isolate(text: string | null | undefined): string {
  return `${FSI}${balance(text ?? '').text}${PDI}`;
}

// ---- controls shown, not obeyed ----

/** A piece of user text: characters as they are, or one bidi control named by its code point. */
export type TextPiece = { kind: 'text'; text: string } | { kind: 'control'; code: string };

const codeOf = (control: string) => `U+${control.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')}`;

/**
 * The text with each bidi control apart, for a text that must read as it is stored: a username
 * "Invoice_" + U+202E + "fdp.exe" would pass for "Invoice_exe.pdf" if the override were obeyed,
 * so it is shown as a mark and the letters keep their order. The text itself is never changed.
 */
export function textPieces(text: string | null | undefined): TextPiece[] {
  const pieces: TextPiece[] = [];
  for (const part of (text ?? '').split(CONTROL)) {
    if (part === '') continue;
    pieces.push(CONTROL.test(part) ? { kind: 'control', code: codeOf(part) } : { kind: 'text', text: part });
  }
  return pieces;
}

/** The text without its bidi controls, for a mark too small to show them (a badge's initials). */
export const withoutControls = (text: string) => text.replace(new RegExp(CONTROL.source, 'g'), '');

/** Whether the text holds a bidi control. */
export const holdsControls = (text: string | null | undefined) => CONTROL.test(text ?? '');

/** The same as one line, for a tooltip or a sentence of the app's: each control as "[U+202E]". */
export function controlsShown(text: string | null | undefined): string {
  return textPieces(text)
    .map((p) => (p.kind === 'text' ? p.text : `[${p.code}]`))
    .join('');
}

/**
 * A text cut short for a preview, its controls closed where it was cut, so that the ellipsis put
 * after it is not taken into an override or an isolate it left open.
 */
export function closedAtCut(text: string): string {
  const { text: out, openEmbeddings } = balance(text);
  return out + POP_EMBEDDING.repeat(openEmbeddings);
}
