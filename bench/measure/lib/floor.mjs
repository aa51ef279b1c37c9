// The floor: build/measure/reference (tools/measure_reference.cpp), a minimal WebKitGTK program
// showing a 200-row page from a custom scheme with the app's drawing policy and, when asked, two
// more views kept hidden, as the app's are.
import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

import { privateMb, pssMb, startedMs } from './proc.mjs';
import { SETTLE_MS, referenceBin } from './setup.mjs';

/**
 * Starts the floor with `views` views and waits until its first view has painted and every page
 * has loaded. Answers its first paint (from its start) and a reader of its PSS.
 */
export async function startFloor(views, folder = null) {
  const child = spawn(referenceBin, folder ? [String(views), folder] : [String(views)], { stdio: ['pipe', 'pipe', 'ignore'] });
  let painted = null;
  const loaded = new Set();
  let buffer = '';
  await new Promise((resolveDone, reject) => {
    const timer = setTimeout(() => reject(new Error('the reference did not paint')), 60000);
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      for (let i; (i = buffer.indexOf('\n')) >= 0; ) {
        const line = buffer.slice(0, i);
        buffer = buffer.slice(i + 1);
        if (line.startsWith('painted ')) painted = Number(line.slice(8));
        if (line.startsWith('loaded ')) loaded.add(line.slice(7));
        if (painted !== null && loaded.size === views) {
          clearTimeout(timer);
          resolveDone();
        }
      }
    });
  });
  return {
    firstPaint: painted - startedMs(child.pid),
    pss: () => pssMb(child.pid),
    own: () => privateMb(child.pid),
    async stop() {
      child.stdin.end();
      await new Promise((r) => child.on('exit', r));
    },
  };
}

/** The floor on its own (or the page of `folder` in it): its first paint, and its PSS once settled. */
export async function reference(views, folder = null) {
  const floor = await startFloor(views, folder);
  await sleep(SETTLE_MS);
  const pss = floor.pss();
  await floor.stop();
  return { firstPaint: floor.firstPaint, pss };
}
