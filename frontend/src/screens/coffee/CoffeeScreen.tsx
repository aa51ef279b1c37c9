import { Coffee, Loader2, MousePointer2, Sun } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import { createLogger } from '../../api/logger';
import type { CoffeeStatus } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { Toggle } from '../../components/ui/Toggle';
import { pushToast } from '../../stores/toastStore';
import {
  AWAKE_PRESETS,
  countdown,
  customMinutes,
  DEFAULT_JIGGLE_SECS,
  intervalLabel,
  isExpired,
  JIGGLE_INTERVALS,
  MAX_CUSTOM_MINUTES,
  startedText,
  timeLeft,
} from './coffeeModel';

const log = createLogger('coffee');

const EXPIRY_POLLS = 20;
const EXPIRY_POLL_MS = 500;

function ActiveBadge() {
  return <span className="rounded-full bg-accent/15 px-2 py-0.5 text-xs font-medium text-accent">Active</span>;
}

/** Keep-awake and the mouse jiggler: the back end owns both; this shows its last answer. */
export function CoffeeScreen() {
  const [status, setStatus] = useState<CoffeeStatus | null>(null);
  const [minutesText, setMinutesText] = useState('30');
  const [busy, setBusy] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  // The interval chosen while the jiggler is off; the next start uses it.
  const [pickedInterval, setPickedInterval] = useState<number | null>(null);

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

  const awake = status?.awake_active ?? false;
  const left = timeLeft(status, now);

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-6 px-6 py-6" data-screen="coffee">
      <header className="flex gap-3">
        <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-warn/15 text-warn">
          <Coffee className="h-5 w-5" aria-hidden="true" />
        </div>
        <div>
          <p className="text-xs font-medium uppercase tracking-wide text-text-faint">Stay awake</p>
          <h1 className="text-2xl font-semibold tracking-tight">Coffee</h1>
        </div>
      </header>
      <p className="text-sm text-text-dim">
        Inhibits the screen saver and the system's idle sleep (through the desktop's screen saver and logind) so the screen
        stays on and the computer doesn't suspend, perfect for long downloads, presentations, or staying "active" while
        you read. Optional mouse jiggler keeps idle-tracking apps (Teams, Slack) from marking you away.
      </p>

      <section className="flex flex-col gap-4 rounded-xl border border-line bg-bg-soft p-4" data-card="keep-awake">
        <div className="flex items-center gap-2">
          <Sun className={cn('h-4 w-4', awake ? 'text-accent' : 'text-text-faint')} aria-hidden="true" />
          <h2 className="text-sm font-semibold">Keep system awake</h2>
          {awake && <ActiveBadge />}
          {awake && (
            <Button size="sm" className="ml-auto" onClick={() => void stopAwake()} disabled={busy}>
              {busy ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : null}
              Stop
            </Button>
          )}
        </div>
        {awake ? (
          left === null ? (
            <p className="text-sm text-text-dim">Awake indefinitely. Will stay on until you stop it.</p>
          ) : left > 0 ? (
            <p className="text-sm text-text-dim">
              Auto-stops in <span className="font-mono text-text" data-testid="coffee-countdown">{countdown(left)}</span>
            </p>
          ) : (
            <p className="text-sm text-text-dim">Stopping…</p>
          )
        ) : (
          <>
            <div className="grid grid-cols-2 gap-2 md:grid-cols-4">
              {AWAKE_PRESETS.map((p) => (
                <button
                  key={p.label}
                  type="button"
                  disabled={busy}
                  onClick={() => void startAwake(p.secs)}
                  className="flex flex-col items-start rounded-lg border border-line bg-bg-card px-3 py-2 text-left transition-colors hover:border-accent/60 disabled:cursor-not-allowed disabled:opacity-50"
                >
                  <span className="text-sm font-medium">{p.label}</span>
                  <span className="text-xs text-text-faint">{p.secs === null ? 'until you stop' : 'auto-stops'}</span>
                </button>
              ))}
            </div>
            <div className="flex items-center gap-2 text-sm">
              <span className="text-text-dim">Custom</span>
              <input
                type="number"
                min={1}
                max={MAX_CUSTOM_MINUTES}
                value={minutesText}
                onChange={(e) => setMinutesText(e.target.value)}
                aria-label="Custom minutes"
                className="h-8 w-20 rounded-lg border border-line bg-bg-card px-2 text-sm tabular-nums text-text focus:border-accent focus:outline-none"
              />
              <span className="text-text-dim">minutes</span>
              <Button size="sm" variant="primary" disabled={busy} onClick={() => void startAwake(customMinutes(minutesText) * 60)}>
                Start
              </Button>
            </div>
          </>
        )}
      </section>

      <section className="flex flex-col gap-4 rounded-xl border border-line bg-bg-soft p-4" data-card="jiggler">
        <div className="flex items-center gap-2">
          <MousePointer2 className={cn('h-4 w-4', jiggling ? 'text-accent' : 'text-text-faint')} aria-hidden="true" />
          <h2 className="text-sm font-semibold">Mouse jiggler</h2>
          {jiggling && <ActiveBadge />}
          <div className="ml-auto">
            <Toggle checked={jiggling} onCheckedChange={(next) => void toggleJiggle(next)} ariaLabel="Toggle mouse jiggler" />
          </div>
        </div>
        <p className="text-sm text-text-dim">
          Nudges the cursor ±1 pixel every <span className="font-mono text-text">{interval}s</span> so apps like Teams and
          Slack keep you marked active. Works independently of keep-awake.
        </p>
        <div className="flex items-center gap-2 text-sm">
          <span className="text-text-dim">Interval</span>
          {JIGGLE_INTERVALS.map((secs) => (
            <Button
              key={secs}
              size="sm"
              variant={secs === interval ? 'primary' : 'secondary'}
              aria-pressed={secs === interval}
              onClick={() => void pickInterval(secs)}
            >
              {intervalLabel(secs)}
            </Button>
          ))}
        </div>
      </section>
    </div>
  );
}
