// Local calendar days as the app writes them ("yyyy-MM-dd").

const two = (n) => String(n).padStart(2, '0');

export const dayText = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

export const today = () => dayText(new Date());

/** Noon of the day `n` days from today. */
export function daysFromNow(n) {
  const d = new Date();
  d.setHours(12, 0, 0, 0);
  d.setDate(d.getDate() + n);
  return d;
}
