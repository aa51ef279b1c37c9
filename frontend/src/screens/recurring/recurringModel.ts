import type { RecurringCreate, RecurringPatch, RecurringRule } from '../../api/types';
import { weekdayNames } from '../../lib/localDates';

// Day numbers follow ISO 8601: 1 Monday … 7 Sunday, named by weekdayNames() in that order.

export const FREQ_OPTIONS = [
  { value: 'daily', label: 'Daily' },
  { value: 'weekly', label: 'Weekly' },
  { value: 'monthly', label: 'Monthly' },
];

export const PRIORITY_OPTIONS = [
  { value: '1', label: 'P1 urgent' },
  { value: '2', label: 'P2 important' },
  { value: '3', label: 'P3 normal' },
  { value: '4', label: 'P4 low' },
];

/** The rule dialog's working copy. Text fields hold what is typed; empty means none. */
export interface RuleForm {
  id?: string;
  project_id: string;
  title_template: string;
  freq: string;
  days: number[];
  /** Null until the day field is changed (it shows 1 meanwhile). */
  day_of_month: number | null;
  time_of_day: string;
  estimated_minutes: string;
  priority: number;
  active: boolean;
}

export function newRuleForm(firstProjectId: string | undefined): RuleForm {
  return {
    project_id: firstProjectId ?? '',
    title_template: '',
    freq: 'daily',
    days: [],
    day_of_month: null,
    time_of_day: '',
    estimated_minutes: '',
    priority: 3,
    active: true,
  };
}

/** The day numbers of a stored weekday text, in its order ("1,3" → [1, 3]); pieces that are not numbers are dropped. */
export function parseWeekdays(text: string | null): number[] {
  if (!text) return [];
  return text
    .split(',')
    .map((p) => p.trim())
    .filter((p) => /^[+-]?\d+$/.test(p))
    .map(Number);
}

export function formFromRule(rule: RecurringRule): RuleForm {
  return {
    id: rule.id,
    project_id: rule.project_id,
    title_template: rule.title_template,
    freq: rule.freq,
    days: parseWeekdays(rule.weekdays),
    day_of_month: rule.day_of_month,
    time_of_day: rule.time_of_day ?? '',
    estimated_minutes: rule.estimated_minutes === null ? '' : String(rule.estimated_minutes),
    priority: rule.priority,
    active: rule.active === 1,
  };
}

/** Adds or removes a day; the chosen days stay sorted ascending. */
export function toggleDay(days: readonly number[], day: number): number[] {
  const next = days.includes(day) ? days.filter((d) => d !== day) : [...days, day];
  return next.sort((a, b) => a - b);
}

/** Whole minutes, at least 0; none for an empty or unreadable field. */
export function parseEstimate(text: string): number | null {
  const t = text.trim();
  if (t === '') return null;
  const n = Number(t);
  return Number.isFinite(n) ? Math.max(0, Math.round(n)) : null;
}

/** A time of day as stored ("09:30"): null for an empty field, undefined for one that is no time. */
export function parseRuleTime(text: string): string | null | undefined {
  const t = text.trim();
  if (t === '') return null;
  const m = /^(\d{1,2}):(\d{2})$/.exec(t);
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return undefined;
  return `${m[1].padStart(2, '0')}:${m[2]}`;
}

function sharedMembers(form: RuleForm) {
  return {
    title_template: form.title_template,
    freq: form.freq,
    weekdays: form.days.length > 0 ? [...form.days] : null,
    // A monthly rule whose day was never set keeps the day the field shows.
    day_of_month: form.day_of_month ?? (form.freq === 'monthly' ? 1 : null),
    time_of_day: parseRuleTime(form.time_of_day) ?? null,
    estimated_minutes: parseEstimate(form.estimated_minutes),
    priority: form.priority,
  };
}

export function buildCreate(form: RuleForm): RecurringCreate {
  return { project_id: form.project_id, ...sharedMembers(form) };
}

export function buildPatch(form: RuleForm): RecurringPatch {
  return { ...sharedMembers(form), active: form.active };
}

export function freqLabel(freq: string): string {
  return FREQ_OPTIONS.find((o) => o.value === freq)?.label ?? freq;
}

/** The detail line of a rule's row. */
export function describeRule(rule: RecurringRule, projectName?: string): string {
  const parts = [freqLabel(rule.freq)];
  const days = parseWeekdays(rule.weekdays);
  if (rule.freq === 'weekly' && days.length > 0) {
    const names = weekdayNames();
    parts.push(days.map((d) => (d >= 1 && d <= 7 ? names[d - 1] : String(d))).join(' · '));
  }
  if (rule.freq === 'monthly' && rule.day_of_month !== null) parts.push(`Day ${rule.day_of_month}`);
  let text = parts.join(' · ');
  if (rule.time_of_day) text += ` at ${rule.time_of_day}`;
  text += ` · next: ${rule.next_spawn_date}`;
  if (projectName !== undefined) text += ` · ${projectName}`;
  return text;
}
