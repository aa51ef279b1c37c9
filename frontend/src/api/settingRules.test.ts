import { readdirSync, readFileSync, statSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { THEME_PRESETS } from '../styles/theme';
import { PROVIDER_IDS } from '../screens/settings/settingsModel';
import { SETTING_RULES, settingChoices, settingProblem, settingRule } from './settingRules';

const node = (globalThis as { process?: { cwd(): string } }).process!;

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = `${dir}/${name}`;
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

// The ways the page names a setting it writes: a store or screen write, a switch row, a timer
// row, a patch sent as it is, and the theme snippet's writes.
const WRITE_FORMS = [
  /(?:setSetting|\.set)\(\s*'([a-z_]+\.[a-z_.]+)'/g,
  /settingKey="([a-z_]+\.[a-z_.]+)"/g,
  /\{ key: '([a-z_]+\.[a-z_.]+)', label:/g,
  /(?:updateSettings\(|patch: )\{ '([a-z_]+\.[a-z_.]+)':/g,
  /writes\.push\(\['([a-z_]+\.[a-z_.]+)'/g,
];

describe('the list of settings', () => {
  it('holds every key the page writes, each one the page may write', () => {
    const written = new Set<string>();
    for (const file of sources(`${node.cwd()}/src`)) {
      const text = readFileSync(file, 'utf8');
      for (const form of WRITE_FORMS) for (const m of text.matchAll(form)) written.add(m[1]);
    }
    // The reading finds the writes it is meant to find.
    for (const key of ['user.name', 'theme.mode', 'theme.accent', 'pomo.focus_secs', 'notifications.enabled', 'voice.input_device',
      'capture.auto_on_copy', 'sidebar.collapsed', 'today.locked', 'ai.base_url'])
      expect(written).toContain(key);
    const notThePages = [...written].filter((key) => settingRule(key)?.writer !== 'page');
    expect(notThePages).toEqual([]);
  });

  it('offers the presets and providers the screen shows', () => {
    expect(settingChoices('theme.preset')).toEqual(THEME_PRESETS.map((p) => p.id));
    expect(settingChoices('ai.provider')).toEqual([...PROVIDER_IDS]);
  });

  it('names each key once', () => {
    const keys = SETTING_RULES.map((r) => r.key);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it('allows the edges of each kind and refuses just past them', () => {
    const allowed: [string, string][] = [
      ['pomo.focus_secs', '1'], ['pomo.focus_secs', '86400'], ['auto_archive.days', '0'], ['quiet.start', ''],
      ['quiet.start', '23:59'], ['theme.accent', '#A1b2C3'], ['theme.accent', ''], ['ai.base_url', 'HTTP://127.0.0.1:11434'],
      ['ai.base_url', ''], ['user.name', ''], ['ai.auto_apply', 'false'],
    ];
    for (const [key, value] of allowed) expect(settingProblem(key, value), `${key}=${value}`).toBeNull();
    const refused: [string, string][] = [
      ['pomo.focus_secs', '0'], ['pomo.focus_secs', '86401'], ['pomo.focus_secs', '+60'], ['pomo.focus_secs', ' 60'],
      ['auto_archive.days', '-1'], ['auto_archive.days', '1.5'], ['quiet.start', '24:00'], ['quiet.start', '9:00'],
      ['theme.accent', '#abc'], ['theme.accent', 'red'], ['ai.base_url', 'file:///etc/passwd'], ['ai.base_url', 'http://'],
      ['ai.base_url', 'http://a b'], ['ai.auto_apply', 'True'], ['floating.mode', ''], ['shortcut.capture_selection', 'F5'],
    ];
    for (const [key, value] of refused) expect(settingProblem(key, value), `${key}=${value}`).not.toBeNull();
  });
});
