// What the kernel says of a process and everything it started (the web processes): when it
// started, its memory and its CPU time.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';

export const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
// The boot's wall-clock time to the uptime's hundredth of a second. The kernel's "btime" is cut to
// the whole second, which made every start figure up to a second too long (the same for the app
// and the floor, so their ratio too small).
const bootMs = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;

/** When a process started, in epoch milliseconds (to the kernel's tick). */
export function startedMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return bootMs + (Number(fields[19]) / ticks) * 1000;
}

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1;
  }
}

function descendants(root) {
  const pids = readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number);
  const out = [];
  const walk = (pid) => {
    for (const p of pids) if (parentOf(p) === pid) {
      out.push(p);
      walk(p);
    }
  };
  walk(root);
  return out;
}

/**
 * Proportional set size of a process and everything it started (the web processes), in MiB; or
 * another field of smaps_rollup.
 */
export function pssMb(root, field = 'Pss') {
  let kb = 0;
  const re = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm');
  for (const pid of [root, ...descendants(root)]) {
    try {
      const m = re.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

// PSS splits each shared page among the processes mapping it, so it moves with whatever else the
// machine runs (the floor beside the app included). The sum of the private pages does not.
export const privateMb = (root) => pssMb(root, 'Private_Clean') + pssMb(root, 'Private_Dirty');

/** PSS of the process alone (the back end, without its web processes), in MiB. */
export const backendMb = (pid) => {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) / 1024;
  } catch {
    return null;
  }
};

/** CPU time of a process and everything it started, in seconds. */
export function cpuSeconds(root) {
  let ticksUsed = 0;
  for (const pid of [root, ...descendants(root)]) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticksUsed += Number(f[11]) + Number(f[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticksUsed / ticks;
}
