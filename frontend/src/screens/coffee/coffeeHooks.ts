import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { createLogger } from '../../api/logger';
import type { CoffeeStatus } from '../../api/types';
import { pushToast } from '../../stores/toastStore';
import { DEFAULT_JIGGLE_SECS, isExpired, startedText } from './coffeeModel';

const log = createLogger('coffee');

const EXPIRY_POLLS = 20;
const EXPIRY_POLL_MS = 500;

/**
 * Keep-awake as the back end last answered, the clock its countdown reads, and starting and
 * stopping it. Once a timed keep-awake has run out, the status is asked for again until it is off.
 */
export function useKeepAwake() {
  const [status, setStatus] = useState<CoffeeStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    api.coffeeStatus().then(setStatus, (e) => log.warn('status failed', e));
    const tick = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(tick);
  }, []);

  const expired = isExpired(status, now);
  useEffect(() => {
    if (!expired) return;
    let live = true;
    void (async () => {
      for (let i = 0; i < EXPIRY_POLLS && live; i++) {
        await new Promise((r) => setTimeout(r, EXPIRY_POLL_MS));
        if (!live) return;
        try {
          const next = await api.coffeeStatus();
          if (!live) return;
          setStatus(next);
          if (!next.awake_active) return;
        } catch (e) {
          log.warn('expiry-refresh failed', e);
        }
      }
    })();
    return () => {
      live = false;
    };
  }, [expired]);

  const startAwake = useCallback(async (secs: number | null) => {
    setBusy(true);
    try {
      setStatus(await api.coffeeStartAwake(secs));
      pushToast('Coffee started', startedText(secs));
    } catch (e) {
      log.warn('start awake failed', e);
      pushToast('Coffee failed', errorMessage(e));
    } finally {
      setBusy(false);
    }
  }, []);

  const stopAwake = useCallback(async () => {
    setBusy(true);
    try {
      setStatus(await api.coffeeStopAwake());
    } catch (e) {
      log.warn('stop awake failed', e);
    } finally {
      setBusy(false);
    }
  }, []);

  return { status, setStatus, busy, now, startAwake, stopAwake };
}

/** The mouse jiggler: the interval chosen while it is off is the one the next start uses. */
export function useJiggler(status: CoffeeStatus | null, setStatus: (status: CoffeeStatus) => void) {
  // The interval chosen while the jiggler is off; the next start uses it.
  const [pickedInterval, setPickedInterval] = useState<number | null>(null);
  const interval = pickedInterval ?? status?.jiggle_interval_secs ?? DEFAULT_JIGGLE_SECS;
  const jiggling = status?.jiggle_active ?? false;

  const toggleJiggle = async (next: boolean) => {
    log.info('toggle jiggle', { next, intervalSecs: interval });
    try {
      setStatus(next ? await api.coffeeStartJiggle(interval) : await api.coffeeStopJiggle());
      setPickedInterval(null);
    } catch (e) {
      log.warn('toggle jiggle failed', e);
      pushToast('Jiggler failed', errorMessage(e));
    }
  };

  const pickInterval = async (secs: number) => {
    if (!jiggling) {
      setPickedInterval(secs);
      return;
    }
    try {
      setStatus(await api.coffeeStartJiggle(secs));
      setPickedInterval(null);
    } catch (e) {
      log.warn('change jiggle interval failed', e);
    }
  };

  return { interval, jiggling, toggleJiggle, pickInterval };
}
