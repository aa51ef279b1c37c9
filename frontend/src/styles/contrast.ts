// WCAG 2.1 contrast between two colours written as # and six hexadecimal digits.

function channel(hex: string, at: number): number {
  const v = parseInt(hex.slice(at, at + 2), 16) / 255;
  return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
}

export function relativeLuminance(hex: string): number {
  return 0.2126 * channel(hex, 1) + 0.7152 * channel(hex, 3) + 0.0722 * channel(hex, 5);
}

/** From 1 (the same colour) to 21 (black on white). */
export function contrastRatio(a: string, b: string): number {
  const x = relativeLuminance(a);
  const y = relativeLuminance(b);
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

export const AA_TEXT = 4.5;
export const AA_LARGE = 3;

/**
 * Text on a coloured fill (a button, a bar): white when it reads at AA, else the dark colour
 * given, else black. Any fill reads at AA with white or black.
 */
export function readableOn(fill: string, dark = '#111116'): string {
  if (contrastRatio('#FFFFFF', fill) >= AA_TEXT) return '#FFFFFF';
  if (contrastRatio(dark, fill) >= AA_TEXT) return dark;
  return '#000000';
}
