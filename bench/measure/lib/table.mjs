// The one table every figure is printed in: figure, value, what it is against, their ratio, the
// target, and whether the target is met.

export const ms = (x) => (x === null || x === undefined || typeof x !== 'number' || Number.isNaN(x) ? '-' : `${x.toFixed(x < 10 ? 2 : 1)} ms`);
export const mb = (x) => (typeof x === 'number' ? `${x.toFixed(0)} MiB` : '-');
export const ratio = (a, b) => (typeof a === 'number' && typeof b === 'number' && b > 0 ? `${(a / b).toFixed(2)}x` : '-');
export const le = (x, limit) => (typeof x === 'number' ? x <= limit : null);
/** The time of a screen painted (see paintAfter), or null. */
export const paintMs = (p) => (p ? p.ms : null);
const verdict = (ok) => (ok === null || ok === undefined ? '' : ok ? 'met' : 'MISSED');

export class Table {
  rows = [];

  /** `ok` is true, false, or null where the figure has no target or was not taken. */
  row(what, value, against = '', r = '', target = '', ok = null) {
    this.rows.push([what, value, against, r, target, verdict(ok)]);
  }

  print(out = console.log) {
    const all = [['figure', 'value', 'against', 'ratio', 'target', ''], ...this.rows];
    const widths = [0, 1, 2, 3, 4, 5].map((i) => Math.max(...this.rows.map((r) => String(r[i]).length)));
    out("\nquillo beside the floor (a minimal WebKitGTK program showing 200 rows, the app's drawing policy, two more views hidden)");
    for (const r of all) out(r.map((c, i) => String(c).padEnd(widths[i])).join('  ').trimEnd());
  }
}
