// Lets a figure's module be run on its own: `node bench/measure/<name>.mjs [--quick]` (under a
// display and a session bus, as scripts/measure <name> sets them up).
import { fileURLToPath } from 'node:url';

export function runIfMain(moduleUrl, name) {
  if (process.argv[1] !== fileURLToPath(moduleUrl)) return;
  // Loaded once this module has run to its end: the runner imports every figure's module.
  import('../run.mjs').then((run) => run.main([name, ...process.argv.slice(2)]));
}
