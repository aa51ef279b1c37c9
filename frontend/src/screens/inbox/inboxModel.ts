import type { Project, SystemNotification, TriageNotification, TriageQueueItem } from '../../api/types';
import { ignoreFailure } from '../../api/ignored';

/** The key the back end stores a verdict under: "{source_app_id}|{delivered_at}|{title}". */
export const notificationKey = (n: SystemNotification) => `${n.source_app_id}|${n.delivered_at}|${n.title}`;

export const toTriageNotification = (n: SystemNotification): TriageNotification => ({
  key: notificationKey(n),
  source_app_id: n.source_app_id,
  source_app_name: n.source_app_name,
  title: n.title,
  subtitle: n.subtitle,
  body: n.body,
  delivered_at: n.delivered_at,
});

export const RANGE_OPTIONS = [
  { label: 'Last hour', secs: 3600 },
  { label: 'Last 6 hours', secs: 21600 },
  { label: 'Today (24h)', secs: 86400 },
  { label: 'Last 3 days', secs: 259200 },
] as const;

export const TRIAGE_BATCH = 20;

/** Consecutive slices of at most `size` items. */
export function slices<T>(items: T[], size = TRIAGE_BATCH): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/** Where tasks go without a suggested project: the active one named inbox, else the first active one. */
export function defaultProject(projects: Project[]): Project | undefined {
  const active = projects.filter((p) => !p.archived);
  return active.find((p) => p.name.toLowerCase() === 'inbox') ?? active[0];
}

export function titleFromNotification(n: SystemNotification): string {
  const title = n.title.trim();
  if (title) return title;
  const subtitle = n.subtitle?.trim();
  if (subtitle) return subtitle;
  const firstLine = (n.body ?? '').split('\n')[0].trim().slice(0, 80);
  if (firstLine) return firstLine;
  return `Follow up on ${n.source_app_name}`;
}

function notesOf(appName: string, deliveredAt: string, subtitle: string | null, body: string | null): string {
  const lines = [`From: ${appName}`, `When: ${deliveredAt}`];
  if (subtitle) lines.push(subtitle);
  if (body) lines.push('', body);
  return lines.join('\n');
}

export const notesFromNotification = (n: SystemNotification) =>
  notesOf(n.source_app_name, n.delivered_at, n.subtitle, n.body);

export const notesFromTriageItem = (i: TriageQueueItem) =>
  notesOf(i.source_app_name, i.delivered_at, i.notif_subtitle, i.notif_body);

/** The task title of a queue item: the suggested one, else the notification's, else a follow-up. */
export function itemTaskTitle(i: TriageQueueItem): string {
  return i.suggested_title?.trim() || i.notif_title || `Follow up on ${i.source_app_name}`;
}

export const confidencePct = (c: number | null) => (c === null ? null : Math.round(c * 100));

export function confidenceTone(pct: number): 'high' | 'mid' | 'low' {
  return pct >= 80 ? 'high' : pct >= 50 ? 'mid' : 'low';
}

/** Two upper-case letters for the sender's badge. */
export const appBadge = (name: string) => name.slice(0, 2).toUpperCase();

// ---- device-local stores ----

function readJson<T>(key: string, fallback: T): T {
  try {
    const raw = localStorage.getItem(key);
    if (raw === null) return fallback;
    const v = JSON.parse(raw) as unknown;
    return v && typeof v === 'object' ? (v as T) : fallback;
  } catch {
    return fallback;
  }
}

function writeJson(key: string, value: unknown, event: string): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch (e) {
    ignoreFailure('inbox', 'a full or blocked store keeps the old value', e);
  }
  window.dispatchEvent(new Event(event));
}

export type RuleAction = 'dismiss' | 'promote';
export const RULES_KEY = 'triage.rules.v1';
export const COUNTS_KEY = 'triage.decision_counts.v1';
export const RULES_EVENT = 'triage-rules-changed';

export const readRules = () => readJson<Record<string, { action: RuleAction }>>(RULES_KEY, {});
export function setRule(source: string, action: RuleAction): void {
  writeJson(RULES_KEY, { ...readRules(), [source]: { action } }, RULES_EVENT);
}
export function removeRule(source: string): void {
  const rules = readRules();
  delete rules[source];
  writeJson(RULES_KEY, rules, RULES_EVENT);
}

/** Counts the decision; a rule is offered at the third of one kind while the other kind has none. */
export function recordDecision(source: string, action: RuleAction): { offerRule: boolean } {
  const counts = readJson<Record<string, { dismiss: number; promote: number }>>(COUNTS_KEY, {});
  const stored = counts[source];
  const mine = { dismiss: stored?.dismiss ?? 0, promote: stored?.promote ?? 0 };
  mine[action] += 1;
  writeJson(COUNTS_KEY, { ...counts, [source]: mine }, RULES_EVENT);
  if (readRules()[source]) return { offerRule: false };
  const other: RuleAction = action === 'dismiss' ? 'promote' : 'dismiss';
  return { offerRule: mine[action] >= 3 && mine[other] === 0 };
}

export const FEEDBACK_KEY = 'inbox.ai_feedback.v1';
export interface FeedbackRecord {
  source_app: string;
  title: string;
  body_excerpt: string;
  ai_classification: 'actionable' | 'noise';
  user_says: 'actionable' | 'noise';
  ts: string;
}
export function appendFeedback(item: TriageQueueItem, now = new Date()): void {
  let list: FeedbackRecord[] = [];
  try {
    const v = JSON.parse(localStorage.getItem(FEEDBACK_KEY) ?? '[]') as unknown;
    if (Array.isArray(v)) list = v as FeedbackRecord[];
  } catch {
    list = [];
  }
  list.push({
    source_app: item.source_app_name,
    title: item.notif_title ?? '',
    body_excerpt: (item.notif_body ?? '').slice(0, 200),
    ai_classification: item.actionable ? 'actionable' : 'noise',
    user_says: item.actionable ? 'noise' : 'actionable',
    ts: now.toISOString(),
  });
  try {
    localStorage.setItem(FEEDBACK_KEY, JSON.stringify(list.slice(-50)));
  } catch (e) {
    ignoreFailure('inbox', 'feedback is a nicety', e);
  }
}

export type SenderState = 'vip' | 'muted';
export const SENDERS_KEY = 'inbox.sender_prefs.v1';
export const SENDERS_EVENT = 'inbox-senders-changed';
export const readSenders = () => readJson<Record<string, SenderState>>(SENDERS_KEY, {});
export function setSender(source: string, state: SenderState | null): void {
  const prefs = readSenders();
  if (state) prefs[source] = state;
  else delete prefs[source];
  writeJson(SENDERS_KEY, prefs, SENDERS_EVENT);
}

export const SNOOZE_KEY = 'inbox.snoozed.v1';
export const SNOOZE_EVENT = 'inbox-snooze-changed';
export const readSnoozes = () => readJson<Record<string, string>>(SNOOZE_KEY, {});
export function snooze(key: string, until: Date): void {
  writeJson(SNOOZE_KEY, { ...readSnoozes(), [key]: until.toISOString() }, SNOOZE_EVENT);
}
export function isSnoozed(snoozes: Record<string, string>, key: string, now: Date): boolean {
  const until = Date.parse(snoozes[key] ?? '');
  return Number.isFinite(until) && until > now.getTime();
}

const at9 = (d: Date, days: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + days, 9, 0, 0, 0);
export const SNOOZE_PRESETS: { label: string; until: (now: Date) => Date }[] = [
  { label: '1 hour', until: (now) => new Date(now.getTime() + 3600_000) },
  { label: '4 hours', until: (now) => new Date(now.getTime() + 4 * 3600_000) },
  { label: 'Tomorrow 9am', until: (now) => at9(now, 1) },
  { label: 'Next week', until: (now) => at9(now, 7) },
];

/** Items of one sender with one title, in the order of their first items. */
export function groupSimilar(items: TriageQueueItem[]): TriageQueueItem[][] {
  const groups = new Map<string, TriageQueueItem[]>();
  for (const i of items) {
    const k = `${i.source_app_id}\u0000${i.notif_title ?? ''}`;
    const g = groups.get(k);
    if (g) g.push(i);
    else groups.set(k, [i]);
  }
  return [...groups.values()];
}

export const MEETING_APP_HINTS = [
  'calendar', 'fantastical', 'outlook', 'busycal', 'cron', 'notion-calendar', 'gcal', 'webex', 'zoom', 'teams', 'meet',
];
const CLOCK = /\b(\d{1,2}):(\d{2})(?:\s?(am|pm))?\b/i;
const MEETING_WORDS = ['meeting', 'invite', 'invited', 'scheduled for', 'starts at', 'reminder for', 'kicks off'];

const itemText = (i: TriageQueueItem, sep: string) =>
  [i.notif_title, i.notif_subtitle, i.notif_body].filter((s): s is string => !!s).join(sep);

export function looksLikeMeeting(i: TriageQueueItem): boolean {
  const app = `${i.source_app_id} ${i.source_app_name}`.toLowerCase();
  if (MEETING_APP_HINTS.some((h) => app.includes(h))) return true;
  const text = itemText(i, '\n').toLowerCase();
  return MEETING_WORDS.some((w) => text.includes(w)) || CLOCK.test(text);
}

export const localDate = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

/** Today, at the first clock time the notification names, else the next hour held to 7..21. */
export function suggestMeetingSlot(i: TriageQueueItem, now = new Date()): { date: string; hour: number } {
  const m = CLOCK.exec(itemText(i, ' '));
  let hour: number;
  if (m) {
    hour = Number(m[1]);
    const half = m[3]?.toLowerCase();
    if (half === 'pm' && hour < 12) hour += 12;
    if (half === 'am' && hour === 12) hour = 0;
  } else {
    hour = Math.min(21, Math.max(7, now.getHours() + 1));
  }
  return { date: localDate(now), hour };
}

/**
 * A deadline at 17:00 on `day` with the machine's offset ("yyyy-MM-ddT17:00:00+02:00"), so the
 * back end never has to guess which zone an offset-less time meant.
 */
export function endOfWorkday(day: string): string {
  const [y, m, d] = day.split('-').map(Number);
  const local = new Date(y, m - 1, d, 17, 0, 0, 0);
  const off = -local.getTimezoneOffset();
  const sign = off >= 0 ? '+' : '-';
  const abs = Math.abs(off);
  return `${day}T17:00:00${sign}${String(Math.floor(abs / 60)).padStart(2, '0')}:${String(abs % 60).padStart(2, '0')}`;
}

export interface ExtractedAction {
  title: string;
  priority?: number | null;
  estimated_minutes?: number | null;
  deadline?: string | null;
}

/** The split answer: a JSON list (possibly fenced) of action items, or null when it is not one. */
export function parseActions(answer: string): ExtractedAction[] | null {
  const text = answer.trim().replace(/^```(?:json)?/, '').replace(/```$/, '').trim();
  try {
    const v = JSON.parse(text) as unknown;
    return Array.isArray(v) ? (v.filter((x) => x && typeof x === 'object') as ExtractedAction[]) : null;
  } catch {
    return null;
  }
}
