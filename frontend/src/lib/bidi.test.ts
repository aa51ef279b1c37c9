import { describe, expect, it } from 'vitest';
import { isolate } from './bidi';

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
