import { useState } from 'react';
import { useAppEvent } from '../api/events';
import type { ResultPayload } from '../api/types';
import { applyStoredTheme } from '../app/storedTheme';

/** The result window's root: shows the last skill answer next to its source text. */
export function ResultWindow() {
  const [payload, setPayload] = useState<ResultPayload | null>(null);

  useAppEvent('result:open', (next) => {
    applyStoredTheme();
    setPayload(next);
  });

  if (!payload) {
    return <div className="flex h-full items-center justify-center text-sm text-text-faint">Waiting…</div>;
  }
  return (
    <div className="flex h-full flex-col gap-2 bg-bg p-3 text-sm text-text">
      <div className="text-xs uppercase tracking-wide text-text-dim">{payload.label}</div>
      <div className="grid min-h-0 flex-1 grid-cols-2 gap-3">
        <section className="thin-scroll min-h-0 overflow-auto">
          <h2 className="mb-1 text-xs text-text-faint">Source</h2>
          <p className="whitespace-pre-wrap">{payload.source}</p>
        </section>
        <section className="thin-scroll min-h-0 overflow-auto">
          <h2 className="mb-1 text-xs text-text-faint">Result</h2>
          <p className="whitespace-pre-wrap">{payload.result}</p>
        </section>
      </div>
    </div>
  );
}
