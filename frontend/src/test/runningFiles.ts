// Which test file each worker runs, kept outside it: a worker that ends in the middle of a file
// (out of memory, a crash) ends the whole run at once with vitest's "Channel closed", which names
// no file, and leaves its file's mark behind in QUILLO_VITEST_MARKS for the runner to name
// (scripts/test, scripts/repeat-tests).
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const env = (globalThis as unknown as { process: { env: Record<string, string | undefined>; pid: number } }).process;

/** Marks `file` as running in this worker until the returned function is called. */
export function markRunning(file: string): () => void {
  const dir = env.env.QUILLO_VITEST_MARKS;
  if (!dir) return () => {};
  const mark = join(dir, `${env.pid}-${Math.random().toString(36).slice(2)}`);
  try {
    mkdirSync(dir, { recursive: true });
    writeFileSync(mark, file);
  } catch {
    return () => {};
  }
  return () => rmSync(mark, { force: true });
}
