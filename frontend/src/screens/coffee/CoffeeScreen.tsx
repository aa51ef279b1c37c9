import { Coffee, Loader2, MousePointer2, Sun } from 'lucide-react';
import { useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { Button } from '../../components/ui/Button';
import { Toggle } from '../../components/ui/Toggle';
import { AWAKE_PRESETS, countdown, customMinutes, intervalLabel, JIGGLE_INTERVALS, MAX_CUSTOM_MINUTES, timeLeft } from './coffeeModel';
import { useJiggler, useKeepAwake } from './coffeeHooks';

function ActiveBadge() {
  return <span className="rounded-full bg-accent/15 px-2 py-0.5 text-xs font-medium text-accent">Active</span>;
}

/** Keep-awake and the mouse jiggler: the back end owns both; this shows its last answer. */
export function CoffeeScreen() {
  const keep = useKeepAwake();
  const jiggler = useJiggler(keep.status, keep.setStatus);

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

      <KeepAwakeCard keep={keep} />
      <JigglerCard jiggler={jiggler} />
    </div>
  );
}

function KeepAwakeCard({ keep }: { keep: ReturnType<typeof useKeepAwake> }) {
  const [minutesText, setMinutesText] = useState('30');
  const awake = keep.status?.awake_active ?? false;
  const left = timeLeft(keep.status, keep.now);
  return (
  <section className="flex flex-col gap-4 rounded-xl border border-line bg-bg-soft p-4" data-card="keep-awake">
    <div className="flex items-center gap-2">
      <Sun className={cn('h-4 w-4', awake ? 'text-accent' : 'text-text-faint')} aria-hidden="true" />
      <h2 className="text-sm font-semibold">Keep system awake</h2>
      {awake && <ActiveBadge />}
      {awake && (
        <Button size="sm" className="ml-auto" onClick={() => void keep.stopAwake()} disabled={keep.busy}>
          {keep.busy ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : null}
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
              disabled={keep.busy}
              onClick={() => void keep.startAwake(p.secs)}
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
          <Button size="sm" variant="primary" disabled={keep.busy} onClick={() => void keep.startAwake(customMinutes(minutesText) * 60)}>
            Start
          </Button>
        </div>
      </>
    )}
  </section>
  );
}

function JigglerCard({ jiggler }: { jiggler: ReturnType<typeof useJiggler> }) {
  const { interval, jiggling } = jiggler;
  return (
  <section className="flex flex-col gap-4 rounded-xl border border-line bg-bg-soft p-4" data-card="jiggler">
    <div className="flex items-center gap-2">
      <MousePointer2 className={cn('h-4 w-4', jiggling ? 'text-accent' : 'text-text-faint')} aria-hidden="true" />
      <h2 className="text-sm font-semibold">Mouse jiggler</h2>
      {jiggling && <ActiveBadge />}
      <div className="ml-auto">
        <Toggle checked={jiggling} onCheckedChange={(next) => void jiggler.toggleJiggle(next)} ariaLabel="Toggle mouse jiggler" />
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
          onClick={() => void jiggler.pickInterval(secs)}
        >
          {intervalLabel(secs)}
        </Button>
      ))}
    </div>
  </section>
  );
}
