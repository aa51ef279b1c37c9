// Where a measurement run keeps its files, and the programs it runs beside the app.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { repoRoot } from '../../../e2e/lib/app.mjs';

export { repoRoot };

// scripts/measure gives a folder of its own; a module run straight from node makes one.
export const tmp = (() => {
  if (process.env.QUILLO_MEASURE_TMP) return process.env.QUILLO_MEASURE_TMP;
  const made = mkdtempSync(join(tmpdir(), 'quillo-measure-'));
  process.on('exit', () => rmSync(made, { recursive: true, force: true }));
  return made;
})();
// Every run gets fresh folders, but the GPU driver's shader cache is shared by all of them (the
// floor too) and warmed first: a cold one stalls each new kind of drawing for up to a second,
// which a person's machine pays once, not on every start.
process.env.MESA_SHADER_CACHE_DIR = join(tmp, 'shader-cache');
mkdirSync(process.env.MESA_SHADER_CACHE_DIR, { recursive: true });

export const referenceBin = join(repoRoot, 'build', 'measure', 'reference');
export const reactFloorDir = join(repoRoot, 'build', 'measure', 'react');
export const benchBin = join(repoRoot, 'build', 'bench', 'quillo_bench');
export const pixelsBin = join(repoRoot, 'build', 'measure', 'pixels');

/** How long the page is left to settle before a reading. */
export const SETTLE_MS = 2000;

/** Launches measured for the start figures; the median is reported, as the floor's is. */
export const STARTS = 3;

/** A figure that could not be taken is said so on stderr and left out (null), the run goes on. */
export const noteErr = (what) => (e) => {
  console.error(`measure: ${what} not measured (${e.message})`);
  return null;
};
