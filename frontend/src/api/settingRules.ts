// Every stored setting in one list, as the back end states it (src/model/setting_rules.cpp): its
// key, the kind of value it holds, the values allowed and who writes it. The settings store
// checks each write against it and the settings screen takes its choices and ranges from it;
// contract.test.ts holds it equal to the back end's list.

export type SettingKind =
  | 'switch'
  | 'choice'
  | 'integer'
  | 'text'
  | 'color'
  | 'url'
  | 'time'
  | 'day'
  | 'number'
  | 'accelerator'
  | 'secret';

/** page: update_settings; command: a command of its own; app: the back end itself. */
export type SettingWriter = 'page' | 'command' | 'app';

export interface SettingRule {
  key: string;
  kind: SettingKind;
  writer: SettingWriter;
  choices?: readonly string[];
  min?: number;
  max?: number;
  /** `key` names a family of keys by their common start. */
  prefix?: true;
}

const page = (key: string, kind: SettingKind): SettingRule => ({ key, kind, writer: 'page' });
const choice = (key: string, choices: readonly string[]): SettingRule => ({ key, kind: 'choice', writer: 'page', choices });
const integer = (key: string, min: number, max: number): SettingRule => ({ key, kind: 'integer', writer: 'page', min, max });
const own = (key: string, kind: SettingKind, writer: SettingWriter): SettingRule => ({ key, kind, writer });
const family = (key: string, kind: SettingKind): SettingRule => ({ key, kind, writer: 'app', prefix: true });

/** A Jolt's lengths: a second to a day. */
const MAX_PHASE_SECS = 86_400;

export const SETTING_RULES: readonly SettingRule[] = [
  page('user.name', 'text'),
  page('user.working_hours', 'text'),
  choice('theme.mode', ['system', 'light', 'dark']),
  choice('theme.preset', ['default', 'aubergine', 'forest', 'ocean', 'orchid', 'glacier', 'sand']),
  page('theme.accent', 'color'),
  choice('ai.provider', ['gemini', 'openai', 'anthropic', 'ollama', 'custom']),
  page('ai.model', 'text'),
  page('ai.base_url', 'url'),
  page('ai.embed_model', 'text'),
  page('ai.auto_apply', 'switch'),
  integer('pomo.focus_secs', 1, MAX_PHASE_SECS),
  integer('pomo.short_break_secs', 1, MAX_PHASE_SECS),
  integer('pomo.long_break_secs', 1, MAX_PHASE_SECS),
  integer('pomo.long_break_every', 1, 100),
  page('notifications.enabled', 'switch'),
  page('notifications.backlog', 'switch'),
  page('notifications.daily_digest', 'switch'),
  page('sound.completion', 'switch'),
  page('quiet.start', 'time'),
  page('quiet.end', 'time'),
  page('capture.auto_on_copy', 'switch'),
  choice('floating.mode', ['on_blitz', 'always', 'never']),
  integer('auto_archive.days', 0, 365),
  page('voice.input_device', 'text'),
  page('sidebar.collapsed', 'switch'),
  page('today.locked', 'switch'),
  own('shortcut.capture_selection', 'accelerator', 'command'),
  own('backlog.last_notified_date', 'day', 'app'),
  own('window.normal_x', 'number', 'app'),
  own('window.normal_y', 'number', 'app'),
  own('window.normal_w', 'number', 'app'),
  own('window.normal_h', 'number', 'app'),
  // The page zoom of every window, in percent: set_page_zoom stores it and zooms the windows.
  { key: 'page.zoom', kind: 'integer', writer: 'command', min: 50, max: 300 },
  family('timer.active.', 'text'),
  family('secret.', 'secret'),
  family('updater.', 'text'),
];

/** The rule of a key: its own, or its family's; undefined for a key the system does not know. */
export function settingRule(key: string): SettingRule | undefined {
  return SETTING_RULES.find((r) => (r.prefix ? key.startsWith(r.key) : key === r.key));
}

/** The values a choice setting allows, in the list's order. */
export function settingChoices(key: string): readonly string[] {
  return settingRule(key)?.choices ?? [];
}

/** The smallest and largest value of a number setting. */
export function settingRange(key: string): { min: number; max: number } {
  const rule = settingRule(key);
  return { min: rule?.min ?? 0, max: rule?.max ?? Number.MAX_SAFE_INTEGER };
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;
const TIME_OF_DAY = /^([01]\d|2[0-3]):[0-5]\d$/;

function isHttpAddress(url: string): boolean {
  const m = /^(https?):\/\/(.*)$/i.exec(url);
  if (!m || m[2] === '' || m[2].startsWith('/')) return false;
  // eslint-disable-next-line no-control-regex
  return !/[\u0000-\u0020\u007f]/.test(url);
}

function mustBe(key: string, rule: string): string {
  return `${key} must be ${rule}`;
}

/**
 * Why the page may not store `value` under `key`, in the back end's words; null when it may.
 * The length of a text is left to the back end's limit on every argument.
 */
export function settingProblem(key: string, value: string): string | null {
  const rule = settingRule(key);
  if (!rule) return `unknown setting ${key}`;
  if (rule.writer !== 'page') return `the setting ${key} cannot be changed here`;
  switch (rule.kind) {
    case 'switch':
      return value === 'true' || value === 'false' ? null : mustBe(key, 'true or false');
    case 'choice':
      return rule.choices?.includes(value) ? null : mustBe(key, `one of ${(rule.choices ?? []).join(', ')}`);
    case 'integer': {
      const n = /^\d+$/.test(value) ? Number(value) : NaN;
      return n >= (rule.min ?? 0) && n <= (rule.max ?? 0) ? null : mustBe(key, `a whole number from ${rule.min} to ${rule.max}`);
    }
    case 'color':
      return value === '' || HEX_COLOR.test(value) ? null : mustBe(key, 'empty or a colour written #RRGGBB');
    case 'url':
      return value === '' || isHttpAddress(value) ? null : mustBe(key, 'empty or an http or https address');
    case 'time':
      return value === '' || TIME_OF_DAY.test(value) ? null : mustBe(key, 'empty or a time of day written HH:MM');
    default:
      return null;
  }
}
