// User text set into the app's own sentences where no element can isolate it (tooltips, the
// texts of dialogs and notices built as one string): it goes between U+2068 (first strong
// isolate) and U+2069 (pop directional isolate), so it takes its own direction and neither its
// letters nor an override character in it (U+202E and kin) reorder the app's words around it.

const FSI = '\u2068';
const PDI = '\u2069';

const EMBEDDINGS = new Set(['\u202A', '\u202B', '\u202D', '\u202E']); // LRE RLE LRO RLO
const POP_EMBEDDING = '\u202C';
const ISOLATES = new Set(['\u2066', '\u2067', '\u2068']); // LRI RLI FSI

/**
 * The text's own bidi controls, balanced so none reaches past it: a closing control without its
 * opener is dropped (a stray U+2069 would end the isolate around it early), and isolates left open
 * are closed at its end. Open embeddings and overrides end with the isolate around it.
 */
function balanced(text: string): string {
  if (!/[\u202A-\u202E\u2066-\u2069]/.test(text)) return text;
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
  return out + PDI.repeat(isolates);
}

/** The user's text, isolated for a sentence of the app's: "Delete “⁨name⁩”?". */
export function isolate(text: string | null | undefined): string {
  return `${FSI}${balanced(text ?? '')}${PDI}`;
}
