import { describe, expect, it } from 'vitest';
import { closedAtCut, controlsShown, isolate, textPieces } from './bidi';

const FSI = '\u2068';
const PDI = '\u2069';
const RLO = '\u202E';

describe('isolate', () => {
  it.each([
    ['plain text', 'Milk 2L', `${FSI}Milk 2L${PDI}`],
    ['Hebrew', 'קנה חלב 2L', `${FSI}קנה חלב 2L${PDI}`],
    // The override ends with the isolate: the app's words after it keep their order.
    ['an override', `${RLO}gnp.exe`, `${FSI}${RLO}gnp.exe${PDI}`],
    // A stray closer would end the isolate early and let what follows out.
    ['a stray pop of an isolate', `a${PDI}${RLO}b`, `${FSI}a${RLO}b${PDI}`],
    ['a stray pop of an embedding', `a\u202Cb`, `${FSI}ab${PDI}`],
    ['an isolate left open', `a\u2067b`, `${FSI}a\u2067b${PDI}${PDI}`],
    ['balanced controls kept', `a\u2067b${PDI}\u202Bc\u202C`, `${FSI}a\u2067b${PDI}\u202Bc\u202C${PDI}`],
    ['nothing', null, `${FSI}${PDI}`],
  ])('%s', (_name, text, expected) => {
    expect(isolate(text)).toBe(expected);
  });
});

describe('controls shown, not obeyed', () => {
  it.each([
    ['plain text', 'Milk 2L', [{ kind: 'text', text: 'Milk 2L' }], 'Milk 2L'],
    [
      'an override that would read "Invoice_exe.pdf"',
      `Invoice_${RLO}fdp.exe`,
      [{ kind: 'text', text: 'Invoice_' }, { kind: 'control', code: 'U+202E' }, { kind: 'text', text: 'fdp.exe' }],
      'Invoice_[U+202E]fdp.exe',
    ],
    [
      'every kind, back to back',
      '\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069',
      ['U+202A', 'U+202B', 'U+202C', 'U+202D', 'U+2066', 'U+2067', 'U+2068', 'U+2069'].map((code) => ({ kind: 'control', code })),
      '[U+202A][U+202B][U+202C][U+202D][U+2066][U+2067][U+2068][U+2069]',
    ],
    // Marks and letters of either direction are the text's own, left as they are.
    ['Hebrew with a mark', 'שלום\u200F 2L', [{ kind: 'text', text: 'שלום\u200F 2L' }], 'שלום\u200F 2L'],
    ['nothing', null, [], ''],
  ])('%s', (_name, text, pieces, line) => {
    expect(textPieces(text)).toEqual(pieces);
    expect(controlsShown(text)).toBe(line);
  });
});

describe('a text cut short', () => {
  it.each([
    ['no controls', 'Invoice', 'Invoice'],
    // The override ends before whatever is put after the cut.
    ['an override left open', `Invoice_${RLO}fdp`, `Invoice_${RLO}fdp\u202C`],
    ['an isolate left open, with an override in it', `a\u2067b${RLO}c`, `a\u2067b${RLO}c${PDI}`],
    ['an override, then an isolate', `a${RLO}b\u2066c`, `a${RLO}b\u2066c${PDI}\u202C`],
    ['closed already', `a${RLO}b\u202Cc`, `a${RLO}b\u202Cc`],
  ])('%s', (_name, text, closed) => {
    expect(closedAtCut(text)).toBe(closed);
  });
});
