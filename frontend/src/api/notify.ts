import { invoke } from './client';
import { createLogger } from './logger';

const log = createLogger('notify');

export const QUIET_START_KEY = 'quiet.start';
export const QUIET_END_KEY = 'quiet.end';

const CLOCK = /^(\d{2}):(\d{2})$/;

function minutesOf(text: string): number | null {
  const m = CLOCK.exec(text);
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (h > 23 || min > 59) return null;
  return h * 60 + min;
}

/**
 * Whether `now` falls in the quiet hours mirrored into local storage ("HH:MM" local times;
 * a range whose end is not after its start wraps midnight). Reads storage only, so every
 * window can ask without the settings store.
 */
export function inQuietHours(now: Date = new Date(), storage: Storage = window.localStorage): boolean {
  try {
    const start = minutesOf(storage.getItem(QUIET_START_KEY) ?? '');
    const end = minutesOf(storage.getItem(QUIET_END_KEY) ?? '');
    if (start === null || end === null || start === end) return false;
    const t = now.getHours() * 60 + now.getMinutes();
    return end > start ? t >= start && t < end : t >= start || t < end;
  } catch {
    return false;
  }
}

/** A desktop notification through the back end, unless it is quiet time. Never rejects. */
export async function notifyDesktop(title: string, body?: string | null): Promise<void> {
  if (inQuietHours()) return;
  try {
    await invoke('notify', { title, body: body ?? null });
  } catch (e) {
    log.error('notify failed', e);
  }
}

let asked = false;

/** What the web view itself says; the page asks no one else. */
function permissionGranted(): boolean {
  return typeof Notification !== 'undefined' && Notification.permission === 'granted';
}

/** Asks the web view for notification permission once per page; answers whether it is allowed. */
export async function ensureNotificationPermission(): Promise<boolean> {
  if (permissionGranted()) return true;
  if (asked) return false;
  asked = true;
  try {
    if (Notification.permission === 'denied') return false;
    return (await Notification.requestPermission()) === 'granted';
  } catch (e) {
    log.warn('permission check failed', e);
    return false;
  }
}

/** Tests only: forget that the page has asked. */
export function resetNotificationPermissionForTests(): void {
  asked = false;
}
