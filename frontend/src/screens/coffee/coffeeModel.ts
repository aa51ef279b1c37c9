import type { CoffeeStatus } from '../../api/types';

export interface AwakePreset {
  label: string;
  /** Null: until stopped. */
  secs: number | null;
}

export const AWAKE_PRESETS: AwakePreset[] = [
  { label: '1 hour', secs: 3600 },
  { label: '3 hours', secs: 10800 },
  { label: '5 hours', secs: 18000 },
  { label: 'Indefinite', secs: null },
];

export const JIGGLE_INTERVALS = [30, 60, 120, 300];
export const DEFAULT_JIGGLE_SECS = 60;
export const MAX_CUSTOM_MINUTES = 1440;

/** 30s below a minute, 1m, 2m, 5m from there on. */
export function intervalLabel(secs: number): string {
  return secs < 60 ? `${secs}s` : `${Math.floor(secs / 60)}m`;
}

/** 1h 30m, 1h, 45m (seconds dropped). */
export function durationText(secs: number): string {
  const h = Math.floor(secs / 3600);
  const m = Math.floor((secs % 3600) / 60);
  if (h > 0 && m > 0) return `${h}h ${m}m`;
  if (h > 0) return `${h}h`;
  return `${m}m`;
}

/** The start toast's description. */
export function startedText(secs: number | null): string {
  return secs === null ? 'System will stay awake indefinitely.' : `System will stay awake for ${durationText(secs)}.`;
}

/** Whole seconds until the expiry (never below 0); null without an expiry. */
export function timeLeft(status: CoffeeStatus | null, nowMs: number): number | null {
  if (!status?.awake_expires_at) return null;
  const expiry = Date.parse(status.awake_expires_at);
  if (Number.isNaN(expiry)) return null;
  return Math.max(0, Math.round((expiry - nowMs) / 1000));
}

/** Keep-awake still reported on, past its expiry. */
export function isExpired(status: CoffeeStatus | null, nowMs: number): boolean {
  if (!status?.awake_active || !status.awake_expires_at) return false;
  const expiry = Date.parse(status.awake_expires_at);
  return !Number.isNaN(expiry) && nowMs >= expiry;
}

const two = (n: number) => String(n).padStart(2, '0');

/** h:mm:ss from an hour on, else m:ss. */
export function countdown(secs: number): string {
  const h = Math.floor(secs / 3600);
  const m = Math.floor((secs % 3600) / 60);
  const s = secs % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** The custom field's minutes: anything below 1 or not a number is 1; at most a day. */
export function customMinutes(text: string): number {
  const n = Math.floor(Number(text));
  if (!Number.isFinite(n) || n < 1) return 1;
  return Math.min(n, MAX_CUSTOM_MINUTES);
}
