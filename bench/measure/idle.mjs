// Idle CPU, at 20k tasks and 50k notes: the CPU of all the app's processes from 1 s to 10 s after
// one change (a task completed on Today), in % of one core.
import { setTimeout as sleep } from 'node:timers/promises';

import { atRest, openTaskBox } from './clicks.mjs';
import { runIfMain } from './lib/alone.mjs';
import { onScreen, pointerClick } from './lib/page.mjs';
import { cpuSeconds } from './lib/proc.mjs';
import { noteErr } from './lib/setup.mjs';
import { le } from './lib/table.mjs';

/** CPU of all the app's processes from 1 s to 10 s after `change` ran, in % of one core. */
async function idleCpuAfter(pid, change) {
  await change();
  await sleep(1000);
  const from = cpuSeconds(pid);
  const t0 = Date.now();
  await sleep(9000);
  return ((cpuSeconds(pid) - from) / ((Date.now() - t0) / 1000)) * 100;
}

/**
 * The CPU on an idle screen after one change of its list. Clicks measured before left a toast
 * each; those go first, or their leaving would be counted as this change's.
 */
export async function idleAfterChange(app) {
  const { session } = app;
  await onScreen(session, 'today');
  await atRest(session);
  return idleCpuAfter(app.pid(), async () => {
    const box = await openTaskBox(session);
    if (box) await pointerClick(session, box);
  }).catch(noteErr('idle CPU'));
}

export default {
  name: 'idle',
  needs: () => ({ interaction: { idle: true } }),
  rows({ typed }, t) {
    t.row('20k: CPU of all processes on an idle screen after a change, 1 s to 10 s after it', typeof typed.idleCpu === 'number' ? `${typed.idleCpu.toFixed(2)} %` : '-', 'of one core; a task completed on Today', '', '<= 1 %', le(typed.idleCpu, 1));
  },
};

runIfMain(import.meta.url, 'idle');
