// Text and colour rules of the system screen's figures.

const UNITS = ['KB', 'MB', 'GB', 'TB', 'PB'];

/** 512 B, 1.50 KB, 1.00 MB, 250 GB: no decimal from 100 on, one from 10 on, else two. */
export function formatBytes(n: number): string {
  if (!Number.isFinite(n) || n < 1024) return `${Number.isFinite(n) ? Math.max(0, Math.trunc(n)) : 0} B`;
  let value = n / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = value >= 100 ? 0 : value >= 10 ? 1 : 2;
  return `${value.toFixed(digits)} ${UNITS[unit]}`;
}

/** 2d 3h 4m, 3h 4m, or 4m (59 seconds read 0m). */
export function formatUptime(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (d > 0) return `${d}d ${h}h ${m}m`;
  if (h > 0) return `${h}h ${m}m`;
  return `${m}m`;
}

/** Whole percent of used in total; a total of 0 is 0 %. */
export function usagePct(used: number, total: number): number {
  return total > 0 ? Math.round((used / total) * 100) : 0;
}

export type UsageTone = 'danger' | 'warn' | 'accent';

/** Red from the warn level on, amber from 70, else the accent. */
export function usageTone(pct: number, warnAt = 85): UsageTone {
  if (pct >= warnAt) return 'danger';
  if (pct >= 70) return 'warn';
  return 'accent';
}

/** A sensor reads hot from 85 % of its critical value (of 100 °C when it has none). */
export function isHot(celsius: number | null, critical: number | null | undefined): boolean {
  if (celsius === null) return false;
  return celsius >= 0.85 * (critical ?? 100);
}

/** " · 8.0 GB VRAM", " · 512 MB VRAM", or nothing without a figure. */
export function vramText(vramMb: number | null | undefined): string {
  if (vramMb === null || vramMb === undefined) return '';
  return vramMb >= 1024 ? ` · ${(vramMb / 1024).toFixed(1)} GB VRAM` : ` · ${vramMb} MB VRAM`;
}

/** A figure with fixed decimals; one that is missing reads as a dash. */
export function fixed(value: number | null | undefined, digits: number): string {
  return value === null || value === undefined || !Number.isFinite(value) ? '—' : value.toFixed(digits);
}

/** Rounded whole percent text of a figure that may be missing. */
export function roundPct(value: number | null | undefined): number {
  return value === null || value === undefined || !Number.isFinite(value) ? 0 : Math.round(value);
}
