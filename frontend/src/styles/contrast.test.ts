import { describe, expect, it } from 'vitest';
import { AA_LARGE, AA_TEXT, contrastRatio, readableOn } from './contrast';
import { ACCENT_SWATCHES, resolveTheme, THEME_PRESETS } from './theme';

describe('contrastRatio', () => {
  it.each([
    ['#000000', '#FFFFFF', 21],
    ['#FFFFFF', '#FFFFFF', 1],
    ['#777777', '#FFFFFF', 4.48],
    ['#4F8EF7', '#FFFFFF', 3.21],
  ])('%s on %s is %s:1', (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
    expect(contrastRatio(b, a)).toBeCloseTo(ratio, 2);
  });

  it('picks white on a dark fill and a dark colour on a light one', () => {
    expect(readableOn('#1D4ED8')).toBe('#FFFFFF');
    expect(readableOn('#FBBF24')).toBe('#111116');
    expect(readableOn('#777777', '#555555')).toBe('#000000');
  });
});

// Every pair of colours the page draws text or marks with, as the tokens of each theme give them.
const CASES = THEME_PRESETS.flatMap((p) => (['dark', 'light'] as const).map((mode) => [p.id, mode] as const));

function pairs(presetId: string, mode: 'dark' | 'light', accent?: string) {
  const t = Object.fromEntries(resolveTheme(mode, presetId, accent).tokens);
  const surfaces = { bg: t['--bg'], 'bg-soft': t['--bg-soft'], 'bg-card': t['--bg-card'] };
  const out: { what: string; fg: string; bg: string; min: number }[] = [];
  const on = (name: string, fg: string, min: Record<keyof typeof surfaces, number>) => {
    for (const [surface, bg] of Object.entries(surfaces)) {
      out.push({ what: `${name} on ${surface}`, fg, bg, min: min[surface as keyof typeof surfaces] });
    }
  };
  const text = { bg: AA_TEXT, 'bg-soft': AA_TEXT, 'bg-card': AA_TEXT };
  // Accent and priority colours are text on the window and panels, marks (rings, bars) on cards.
  const mark = { bg: AA_TEXT, 'bg-soft': AA_TEXT, 'bg-card': AA_LARGE };
  on('text', t['--text'], text);
  on('text-dim', t['--text-dim'], text);
  on('text-faint', t['--text-faint'], text);
  on('warn', t['--warn'], mark);
  if (accent === undefined) {
    on('accent', t['--accent'], mark);
    for (const p of ['p1', 'p2', 'p3', 'p4']) on(`prio-${p}`, t[`--prio-${p}`], mark);
    out.push({ what: 'bg on prio-p1 (danger button)', fg: t['--bg'], bg: t['--prio-p1'], min: AA_TEXT });
    out.push({ what: 'bg on prio-p3 (done check)', fg: t['--bg'], bg: t['--prio-p3'], min: AA_LARGE });
  }
  out.push({ what: 'on-accent on accent (primary button)', fg: t['--on-accent'], bg: t['--accent'], min: AA_TEXT });
  return out;
}

const failures = (list: ReturnType<typeof pairs>) =>
  list
    .map((p) => ({ ...p, ratio: Math.round(contrastRatio(p.fg, p.bg) * 100) / 100 }))
    .filter((p) => p.ratio < p.min)
    .map((p) => `${p.what}: ${p.fg} on ${p.bg} is ${p.ratio}:1, needs ${p.min}:1`);

describe('theme contrast (WCAG 2.1 AA)', () => {
  it.each(CASES)('%s %s', (presetId, mode) => {
    expect(failures(pairs(presetId, mode))).toEqual([]);
  });

  it.each(CASES)('%s %s with every accent swatch keeps its buttons readable', (presetId, mode) => {
    for (const s of ACCENT_SWATCHES) expect(failures(pairs(presetId, mode, s.color)), s.id).toEqual([]);
  });
});
