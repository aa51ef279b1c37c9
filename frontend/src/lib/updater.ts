// Update checks and installs. The back end fetches the release manifest, downloads the build and
// checks its signature before anything is replaced; the page only drives it.
import { api } from '../api/client';
import { errorMessage } from '../api/bridge';
import { listen } from '../api/events';
import { createLogger } from '../api/logger';
import { ignoreFailure } from '../api/ignored';

export const APP_VERSION = '1.0.7-beta';
export const LAST_CHECK_KEY = 'updater.last_check.v1';
export const DAILY_MS = 86_400_000;

const log = createLogger('updater');

/** Called with the downloaded bytes and the total when the server told it. */
export type ProgressFn = (downloaded: number, total: number | null) => void;

export type UpdateCheckResult =
  | { available: true; version: string; notes: string | null; install: (onProgress: ProgressFn) => Promise<void> }
  | { available: false; error?: string };

async function install(onProgress: ProgressFn): Promise<void> {
  let downloaded = 0;
  let total: number | null = null;
  const progress = listen('updater:progress', ({ payload }) => {
    if (!payload || typeof payload !== 'object') return;
    if (payload.event === 'Started') {
      const length = payload.data?.contentLength;
      total = typeof length === 'number' ? length : null;
    } else if (payload.event === 'Progress') {
      const chunk = payload.data?.chunkLength;
      if (typeof chunk === 'number') downloaded += chunk;
    } else if (payload.event !== 'Finished') {
      return;
    }
    onProgress(downloaded, total);
  });
  // Events sent before the subscription is in place would be lost.
  const unlisten = await progress.catch(() => null);
  try {
    await api.installUpdate();
  } finally {
    unlisten?.();
  }
  await api.restartApp();
}

let running: Promise<UpdateCheckResult> | null = null;

/** One check at a time: callers arriving meanwhile share its answer. Never rejects. */
export function checkForUpdate(): Promise<UpdateCheckResult> {
  if (running) return running;
  running = (async (): Promise<UpdateCheckResult> => {
    try {
      const offer = await api.checkForUpdate();
      if (!offer) return { available: false };
      return { available: true, version: offer.version, notes: offer.body ?? null, install };
    } catch (e) {
      log.error('update check failed', e);
      return { available: false, error: errorMessage(e) };
    }
  })().finally(() => {
    running = null;
  });
  return running;
}

/** The check at start-up, at most once a day; none when skipped. */
export async function checkForUpdateDaily(now: () => number = Date.now): Promise<UpdateCheckResult | undefined> {
  try {
    const last = Number(window.localStorage.getItem(LAST_CHECK_KEY) ?? '0');
    if (Number.isFinite(last) && now() - last < DAILY_MS) return undefined;
    window.localStorage.setItem(LAST_CHECK_KEY, String(now()));
  } catch (e) {
    ignoreFailure('updater', 'unreadable storage: check all the same', e);
  }
  return checkForUpdate();
}
