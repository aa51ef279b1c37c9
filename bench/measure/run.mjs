// The measurement run behind scripts/measure: the real binary (driven through WebKitWebDriver, as
// the journeys do) beside a minimal WebKitGTK program of our own (the floor), on generated data,
// every figure printed beside its target in one table. It reports; it never fails on a figure.
//
//   scripts/measure [--quick] [figure...]      builds, then runs under a display and a session bus
//   node bench/measure/run.mjs [--quick] [figure...]   or node bench/measure/<figure>.mjs, the same
//
// With no figure named, all of them. Each figure is a module of this folder: what it needs of the
// launches (lib/sessions.mjs), its probes, and its rows. --quick: one start of each, no 100k run
// (the searches at 20k), four screens for the first visits after start, for trying a change.
import { fileURLToPath } from 'node:url';

import clicks from './clicks.mjs';
import early from './early.mjs';
import graph from './graph.mjs';
import idle from './idle.mjs';
import { SCREEN_NAMES } from './lib/page.mjs';
import { runSessions } from './lib/sessions.mjs';
import { Table } from './lib/table.mjs';
import memory from './memory.mjs';
import rows from './rows.mjs';
import scroll from './scroll.mjs';
import search from './search.mjs';
import start from './start.mjs';
import typing from './typing.mjs';
import vault from './vault.mjs';
import visits from './visits.mjs';
import visual from './visual.mjs';

/** Every figure, in the table's order. */
export const FIGURES = [start, visits, early, visual, scroll, graph, typing, clicks, idle, vault, memory, rows, search];

const VISITS = { once: 1, twice: 2 };

/** The launches and steps the figures need, each asked for once: `true` is a launch with no extra step. */
export function planFor(figures, quick) {
  const plan = {};
  for (const figure of figures) {
    for (const [key, want] of Object.entries(figure.needs({ quick }))) {
      const steps = (plan[key] ??= {});
      for (const [step, value] of Object.entries(want === true ? {} : want)) {
        steps[step] = step === 'visits' ? ((VISITS[value] ?? 0) > (VISITS[steps.visits] ?? 0) ? value : steps.visits) : steps[step] || value;
      }
    }
  }
  if (quick) for (const key of ['empty', 'heavy']) if (plan[key]) plan[key].starts = 1;
  return plan;
}

/** The rows of `figures` from the results: every screen's rows side by side, screen by screen. */
export function tableOf(figures, res) {
  const t = new Table();
  let screensDone = false;
  for (const figure of figures) {
    if (figure.screenRows && !screensDone) {
      screensDone = true;
      for (const name of SCREEN_NAMES) for (const f of figures) f.screenRows?.(name, res, t);
    }
    figure.rows?.(res, t);
  }
  return t;
}

export async function main(args) {
  const quick = args.includes('--quick');
  const names = args.filter((a) => !a.startsWith('--'));
  const unknown = names.filter((n) => !FIGURES.some((f) => f.name === n));
  if (unknown.length > 0) {
    console.error(`measure: no figure ${unknown.join(', ')}; the figures: ${FIGURES.map((f) => f.name).join(' ')}`);
    process.exit(2);
  }
  if (!process.env.DISPLAY) {
    console.error('measure: no display; run it through scripts/measure, which starts one');
    process.exit(2);
  }
  const chosen = names.length === 0 ? FIGURES : FIGURES.filter((f) => names.includes(f.name));
  const res = await runSessions(planFor(chosen, quick), quick);
  tableOf(chosen, res).print();
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main(process.argv.slice(2));
