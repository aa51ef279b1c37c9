// Local calendar days as the app writes them ("yyyy-MM-dd"), on the clock the journeys' app runs on.

const two = (n) => String(n).padStart(2, '0');

export const dayText = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

/**
 * The instant (Unix ms) each start of the journeys' app begins at, QUILLO_AUTOMATION_NOW: local
 * noon of the run's first day, set once by e2e/run for all its files (or here for a file run on its
 * own). The app's clock, and its pages', run on from it, so a run across midnight, in any zone,
 * keeps its day.
 */
export const appStart = (() => {
  const set = Number(process.env.QUILLO_AUTOMATION_NOW);
  if (Number.isSafeInteger(set) && set > 0) return set;
  const noon = new Date();
  noon.setHours(12, 0, 0, 0);
  process.env.QUILLO_AUTOMATION_NOW = String(noon.getTime());
  return noon.getTime();
})();

/** The app's "now", near enough for days: its start, and the time this file has run since. */
const began = Date.now();
export const appNow = () => new Date(appStart + (Date.now() - began));

export const today = () => dayText(appNow());

/** Noon of the day `n` days from the app's today. */
export function daysFromNow(n) {
  const d = appNow();
  d.setHours(12, 0, 0, 0);
  d.setDate(d.getDate() + n);
  return d;
}
