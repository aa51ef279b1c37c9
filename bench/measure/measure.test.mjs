// The measurement's own check, with no app: every module of this folder is a figure of the run,
// each figure's rows print from results where nothing could be taken, and the launches planned
// are those the figures asked for, each once. Run by `node --test bench/measure/`.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

// The driver's imports make folders for an app; here they go to one removed at the end.
const scratch = mkdtempSync(join(tmpdir(), 'quillo-measure-check-'));
process.env.QUILLO_E2E_TMP = scratch;
process.env.QUILLO_MEASURE_TMP = scratch;
after(() => rmSync(scratch, { recursive: true, force: true }));
const { FIGURES, planFor, tableOf } = await import('./run.mjs');

/** What the launches answer when nothing in them could be measured. */
const NOTHING = {
  quick: false,
  floor: { refThree: {} },
  empty: { label: 'empty', bare: {}, startToTodayRange: [null, null] },
  heavy: { label: '20k', bare: {}, startToTodayRange: [null, null] },
  huge: { label: '100k', bare: {} },
  visualEmpty: { label: 'empty', screens: {} },
  visualHeavy: { label: '20k', screens: { notes: null } },
  early: { 500: { notes: null }, 1000: {} },
  typed: { complete: { apart: null, lone: null } },
  vault: {},
};

test('every module beside the runner is a figure under its file name, with what it needs and its rows', () => {
  const here = dirname(fileURLToPath(import.meta.url));
  const modules = readdirSync(here).filter((f) => f.endsWith('.mjs') && f !== 'run.mjs' && !f.endsWith('.test.mjs')).map((f) => f.slice(0, -4));
  assert.deepEqual([...modules].sort(), FIGURES.map((f) => f.name).sort());
  for (const f of FIGURES) {
    assert.equal(typeof f.needs, 'function', f.name);
    assert.ok(f.rows || f.screenRows, f.name);
  }
});

test('each figure alone prints its rows, every one with a figure and a value, when nothing was taken', () => {
  for (const f of FIGURES) {
    const { rows } = tableOf([f], NOTHING);
    assert.ok(rows.length > 0, f.name);
    for (const r of rows) {
      assert.equal(r.length, 6, f.name);
      assert.ok(r[0] !== '' && String(r[1]) !== '' && !/NaN/.test(r.join(' ')), `${f.name}: ${r.join(' | ')}`);
    }
  }
});

test('all the figures print what each prints alone, and every screen rows together', () => {
  const all = tableOf(FIGURES, NOTHING).rows.map((r) => r[0]);
  const alone = FIGURES.flatMap((f) => tableOf([f], NOTHING).rows.map((r) => r[0]));
  assert.deepEqual([...all].sort(), [...alone].sort());
  // The notes screen's figures stand side by side: first and later visit, after start, seen from outside.
  const at = all.findIndex((w) => w.startsWith('20k: notes painted after navigation, first visit'));
  assert.match(all[at + 2], /^20k: notes first visit 0\.5 s after/);
  assert.match(all[at + 3], /^20k: notes visually complete/);
});

test('a run plans each launch once, with the steps of every figure that needs it', () => {
  const clicks = FIGURES.find((f) => f.name === 'clicks');
  const memory = FIGURES.find((f) => f.name === 'memory');
  const visits = FIGURES.find((f) => f.name === 'visits');
  assert.deepEqual(planFor([clicks], false), { interaction: { complete: true, jolt: true, habit: true } });
  const both = planFor([memory, visits], false);
  assert.deepEqual(both.heavy, { visits: 'twice', jank: true, graph: true, back: true });
  assert.deepEqual(both.huge, { visits: 'once' });
  const quick = planFor(FIGURES, true);
  assert.equal(quick.huge, undefined);
  assert.equal(quick.empty.starts, 1);
  assert.equal(quick.heavy.search, true);
});
