import { Bell, Bot, Clipboard, Database, Keyboard, Palette, Pin, Plug, Sparkles, Timer, User, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { mergeClassNames as cn } from '../../api/classNames';
import type { Task } from '../../api/types';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { IntegrationsPanel } from '../../components/voice/IntegrationsPanel';
import { Button } from '../../components/ui/Button';
import { SelectField } from '../../components/ui/SelectField';
import { Toggle } from '../../components/ui/Toggle';
import { pageZoomOf, useSetting, useSettingsStore, ZOOM_STEPS } from '../../stores/settingsStore';
import { pushToast } from '../../stores/toastStore';
import { AccentPicker, ColorThemePicker, ThemeShare } from './AppearanceRows';
import { AiProviderSection } from './AiProviderSection';
import { AppUpdatesSection } from './AppUpdatesSection';
import { CaptureShortcutRecorder } from './CaptureShortcutRecorder';
import { minutesToStoredSeconds, type SectionId, utcDate } from './settingsModel';
import { SettingsRow, SettingsSection } from './SettingsParts';
import { APP_KEYS, formatAccelerator } from '../../lib/keyNames';
import { ignored } from '../../api/ignored';
import { settingChoices, settingRange } from '../../api/settingRules';

export const SETTINGS_SECTIONS: { id: SectionId; label: string; icon: LucideIcon }[] = [
  { id: 'about', label: 'About you', icon: User },
  { id: 'appearance', label: 'Appearance', icon: Palette },
  { id: 'ai_provider', label: 'AI provider', icon: Bot },
  { id: 'ai_behavior', label: 'AI behavior', icon: Sparkles },
  { id: 'integrations', label: 'Integrations', icon: Plug },
  { id: 'timer', label: 'Timer', icon: Timer },
  { id: 'notifications', label: 'Notifications', icon: Bell },
  { id: 'capture', label: 'Capture', icon: Clipboard },
  { id: 'floating', label: 'Floating window', icon: Pin },
  { id: 'shortcuts', label: 'Shortcuts', icon: Keyboard },
  { id: 'data', label: 'Data', icon: Database },
];

const THEME_MODE_LABELS: Record<string, string> = { system: 'Follow system', light: 'Light', dark: 'Dark' };
const FLOATING_MODE_LABELS: Record<string, string> = { on_blitz: 'Only during Jolt', always: 'Always', never: 'Never' };

/** A select's options: the values the list of settings allows, in its order, with their labels. */
const choicesOf = (key: string, labels: Record<string, string>) =>
  settingChoices(key).map((value) => ({ value, label: labels[value] ?? value }));

const setSetting = (key: string, value: string) => useSettingsStore.getState().set(key, value).catch(ignored('settings', 'the setting keeps its stored value'));
const FIELD = 'h-9 rounded-lg bg-bg-card px-3 text-sm text-text outline-none focus:ring-2 focus:ring-accent/50';

function SwitchRow({ label, settingKey, fallback, aria }: { label: string; settingKey: string; fallback: string; aria?: string }) {
  const on = useSetting(settingKey, fallback) === 'true';
  return (
    <SettingsRow label={label}>
      <Toggle checked={on} ariaLabel={aria ?? label} onCheckedChange={(c) => void setSetting(settingKey, c ? 'true' : 'false')} />
    </SettingsRow>
  );
}

function AboutYou() {
  const name = useSetting('user.name', '');
  const [draft, setDraft] = useState(name);
  useEffect(() => setDraft(name), [name]);
  return (
    <>
      <SettingsSection title="About you">
        <SettingsRow label="Your name">
          <input
            dir="auto"
            aria-label="Your name"
            className={cn(FIELD, 'w-64')}
            placeholder="What should we call you?"
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={() => void setSetting('user.name', draft)}
          />
        </SettingsRow>
      </SettingsSection>
      <AppUpdatesSection />
    </>
  );
}

function Appearance() {
  const mode = useSetting('theme.mode', 'dark');
  const zoom = useSettingsStore((s) => pageZoomOf(s.values));
  return (
    <SettingsSection title="Appearance">
      <SettingsRow label="Theme">
        <SelectField
          ariaLabel="Theme"
          triggerClassName="w-48"
          value={mode}
          onValueChange={(v) => void setSetting('theme.mode', v)}
          options={choicesOf('theme.mode', THEME_MODE_LABELS)}
        />
      </SettingsRow>
      <SettingsRow label="Text size" hint={`Every window, ${formatAccelerator(APP_KEYS.zoomIn)} and ${formatAccelerator(APP_KEYS.zoomOut)} too; ${formatAccelerator(APP_KEYS.zoomReset)} goes back to 100 %.`}>
        <SelectField
          ariaLabel="Text size"
          triggerClassName="w-48"
          value={String(zoom)}
          onValueChange={(v) => {
            useSettingsStore
              .getState()
              .setPageZoom(Number(v))
              .catch((e) => pushToast('Zoom failed', errorMessage(e)));
          }}
          options={ZOOM_STEPS.map((z) => ({ value: String(z), label: `${z} %` }))}
        />
      </SettingsRow>
      <ColorThemePicker />
      <AccentPicker />
      <ThemeShare />
    </SettingsSection>
  );
}

function AiBehavior() {
  const stored = useSetting('ai.auto_apply', 'false') === 'true';
  const [on, setOn] = useState(stored);
  useEffect(() => setOn(stored), [stored]);
  return (
    <SettingsSection title="AI behavior">
      <SettingsRow label="Auto-apply AI changes">
        <Toggle
          checked={on}
          ariaLabel="Auto-apply AI changes"
          onCheckedChange={(c) => {
            setOn(c);
            void setSetting('ai.auto_apply', c ? 'true' : 'false');
          }}
        />
      </SettingsRow>
    </SettingsSection>
  );
}

const TIMER_ROWS = [
  { key: 'pomo.focus_secs', label: 'Focus (min)', fallback: 1500, per: 60 },
  { key: 'pomo.short_break_secs', label: 'Short break (min)', fallback: 300, per: 60 },
  { key: 'pomo.long_break_secs', label: 'Long break (min)', fallback: 900, per: 60 },
  { key: 'pomo.long_break_every', label: 'Long break every N focuses', fallback: 4, per: 1 },
] as const;

function TimerRow({ settingKey, label, fallback, per }: { settingKey: string; label: string; fallback: number; per: number }) {
  const range = settingRange(settingKey);
  const raw = Number(useSetting(settingKey, String(fallback)));
  const stored = Number.isFinite(raw) ? raw / per : fallback / per;
  const [value, setValue] = useState(String(stored));
  useEffect(() => setValue(String(stored)), [stored]);
  return (
    <SettingsRow label={label}>
      <input
        type="number"
        min={1}
        max={Math.floor(range.max / per)}
        aria-label={label}
        className={cn(FIELD, 'w-20')}
        value={value}
        onChange={(e) => {
          setValue(e.target.value);
          // An emptied or zero field stores the smallest length there is, never nothing; past the
          // longest one it stores the longest.
          const asked = per === 60 ? Number(minutesToStoredSeconds(e.target.value)) : Math.max(1, Math.round(Number(e.target.value)) || 1);
          void setSetting(settingKey, String(Math.min(range.max, asked)));
        }}
      />
    </SettingsRow>
  );
}

function Notifications() {
  const start = useSetting('quiet.start', '');
  const end = useSetting('quiet.end', '');
  return (
    <SettingsSection title="Notifications & sound">
      <SwitchRow label="System notifications" settingKey="notifications.enabled" fallback="true" aria="Enable system notifications" />
      <SwitchRow label="Play sound on task completion" settingKey="sound.completion" fallback="true" />
      <SwitchRow label="Daily 9am digest" settingKey="notifications.daily_digest" fallback="false" aria="Daily digest" />
      <SettingsRow label="Quiet hours" hint="Suppress notifications inside this range.">
        <QuietTimeField label="Quiet hours start" value={start} onChange={(v) => void setSetting('quiet.start', v)} />
        <span className="text-text-faint">→</span>
        <QuietTimeField label="Quiet hours end" value={end} onChange={(v) => void setSetting('quiet.end', v)} />
      </SettingsRow>
    </SettingsSection>
  );
}

/**
 * A time of the quiet hours. An empty time field draws a grey time of its own that reads as set,
 * so an unset one is a text field showing "--:--" until it is focused.
 */
function QuietTimeField({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  const [editing, setEditing] = useState(false);
  const asTime = value !== '' || editing;
  return (
    <input
      type={asTime ? 'time' : 'text'}
      dir="auto"
      placeholder={asTime ? undefined : '--:--'}
      aria-label={label}
      className={cn(FIELD, 'w-[6.5rem]')}
      value={value}
      onFocus={() => setEditing(true)}
      onBlur={() => setEditing(false)}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

function Capture() {
  return (
    <SettingsSection title="Capture">
      <SwitchRow label="Show capture popover when I copy text" settingKey="capture.auto_on_copy" fallback="true" aria="Auto-capture on copy" />
      <SettingsRow label="Open capture popover now">
        <Button size="sm" onClick={() => void api.showCapture().catch(ignored('settings', 'the capture popover stays hidden'))}>
          Test
        </Button>
      </SettingsRow>
    </SettingsSection>
  );
}

function Floating() {
  const stored = useSetting('floating.mode', 'on_blitz');
  const [mode, setMode] = useState(stored);
  useEffect(() => setMode(stored), [stored]);
  return (
    <SettingsSection title="Floating window">
      <SettingsRow label="Show">
        <SelectField
          ariaLabel="Floating mode"
          triggerClassName="w-48"
          value={mode}
          onValueChange={(v) => {
            setMode(v);
            void setSetting('floating.mode', v);
          }}
          options={choicesOf('floating.mode', FLOATING_MODE_LABELS)}
        />
      </SettingsRow>
    </SettingsSection>
  );
}

// What the shell grabs for the whole desktop, and what the main window's page listens for.
const GLOBAL_SHORTCUTS = [
  ['Start/resume Jolt', APP_KEYS.jolt],
  ['Quick capture', APP_KEYS.quickCapture],
] as const;
const WINDOW_SHORTCUTS = [
  ['Command palette', APP_KEYS.palette],
  ['Search tasks and notes', APP_KEYS.search],
  ['Open chat', APP_KEYS.copilot],
  ['Larger text', APP_KEYS.zoomIn],
  ['Smaller text', APP_KEYS.zoomOut],
  ['Usual text size', APP_KEYS.zoomReset],
] as const;

function ShortcutRows({ rows }: { rows: readonly (readonly [string, string])[] }) {
  return rows.map(([label, keys]) => (
    <SettingsRow key={label} label={label}>
      <kbd className="rounded bg-bg-card px-2 py-0.5 font-mono text-xs">{formatAccelerator(keys)}</kbd>
    </SettingsRow>
  ));
}

function Shortcuts() {
  return (
    <SettingsSection title="Shortcuts">
      <CaptureShortcutRecorder />
      <p className="text-xs text-text-faint">Anywhere on the desktop (not yet rebindable):</p>
      <ShortcutRows rows={GLOBAL_SHORTCUTS} />
      <p className="text-xs text-text-faint">In Quillo's window:</p>
      <ShortcutRows rows={WINDOW_SHORTCUTS} />
    </SettingsSection>
  );
}

/** Every task of the list with its sub-tasks (at any depth) after it. */
export async function collectTasksWithChildren(top: Task[]): Promise<Task[]> {
  const counts = await api.countChildren();
  const parents = new Set(counts.filter(([, n]) => n > 0).map(([id]) => id));
  const out: Task[] = [];
  const seen = new Set<string>();
  const walk = async (tasks: Task[]) => {
    for (const t of tasks) {
      if (seen.has(t.id)) continue;
      seen.add(t.id);
      out.push(t);
      if (parents.has(t.id)) await walk(await api.listTaskChildren(t.id));
    }
  };
  await walk(top);
  return out;
}

function Data() {
  const days = useSetting('auto_archive.days', '0');
  const dayRange = settingRange('auto_archive.days');

  const save = async (filename: string, content: string, title: string) => {
    const path = await api.saveToDownloads(filename, content);
    pushToast(title, `Saved to ${path}`);
  };
  const exportJson = async () => {
    try {
      const [projects, top] = await Promise.all([api.listProjects(true), api.listTasks({ include_archived: true })]);
      const tasks = await collectTasksWithChildren(top);
      await save(`quillo-export-${utcDate()}.json`, JSON.stringify({ projects, tasks }, null, 2), 'Exported JSON');
    } catch (e) {
      pushToast('Export failed', errorMessage(e));
    }
  };
  const exportIcs = async () => {
    try {
      await save(`quillo-deadlines-${utcDate()}.ics`, await api.exportIcs(), 'Exported .ics');
    } catch (e) {
      pushToast('Export failed', errorMessage(e));
    }
  };

  return (
    <SettingsSection title="Data">
      <SettingsRow label="Auto-archive completed tasks" hint="After N days. Set 0 to disable.">
        <input
          type="number"
          min={dayRange.min}
          max={dayRange.max}
          aria-label="Auto-archive days"
          className={cn(FIELD, 'w-20')}
          value={days}
          onChange={(e) => void setSetting('auto_archive.days', e.target.value === '' ? '0' : e.target.value)}
        />
      </SettingsRow>
      <SettingsRow label="Export JSON">
        <Button size="sm" onClick={() => void exportJson()}>
          Download
        </Button>
      </SettingsRow>
      <SettingsRow label="Export deadlines (.ics)">
        <Button size="sm" onClick={() => void exportIcs()}>
          Download
        </Button>
      </SettingsRow>
    </SettingsSection>
  );
}

function SectionBody({ id }: { id: SectionId }) {
  switch (id) {
    case 'about': return <AboutYou />;
    case 'appearance': return <Appearance />;
    case 'ai_provider': return <AiProviderSection />;
    case 'ai_behavior': return <AiBehavior />;
    case 'integrations': return <IntegrationsPanel />;
    case 'timer':
      return (
        <SettingsSection title="Timer">
          {TIMER_ROWS.map((r) => (
            <TimerRow key={r.key} settingKey={r.key} label={r.label} fallback={r.fallback} per={r.per} />
          ))}
        </SettingsSection>
      );
    case 'notifications': return <Notifications />;
    case 'capture': return <Capture />;
    case 'floating': return <Floating />;
    case 'shortcuts': return <Shortcuts />;
    case 'data': return <Data />;
  }
}

export function SettingsScreen() {
  const [section, setSection] = useState<SectionId>('about');
  useEffect(() => {
    useSettingsStore.getState().load().catch(ignored('settings', 'the screen shows the settings it has'));
  }, []);
  const current = SETTINGS_SECTIONS.find((s) => s.id === section) ?? SETTINGS_SECTIONS[0];

  return (
    // On a narrow page (large text) the sections go above the settings instead of beside them.
    <div className="flex h-full min-h-0 flex-col overflow-y-auto md:flex-row md:overflow-visible" data-screen="settings" data-fills-area="">
      <nav className="flex shrink-0 flex-row flex-wrap gap-1 bg-bg-soft p-3 md:w-56 md:flex-col md:flex-nowrap md:overflow-y-auto" aria-label="Settings sections">
        <h1 className="w-full px-2 pb-2 text-lg font-semibold">Settings</h1>
        {SETTINGS_SECTIONS.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            aria-current={id === section ? 'page' : undefined}
            onClick={() => setSection(id)}
            className={cn(
              'flex items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm',
              id === section ? 'bg-bg-card text-text' : 'text-text-dim hover:bg-bg-card/60 hover:text-text',
            )}
          >
            <Icon className="h-4 w-4" aria-hidden="true" />
            {label}
          </button>
        ))}
      </nav>
      <div className="min-w-0 flex-1 md:overflow-y-auto">
        <div className="mx-auto flex max-w-2xl flex-col gap-6 p-6" data-ends-above-ask-ai="">
          <div className="flex items-center gap-2">
            <h2 className="text-2xl font-semibold">{current.label}</h2>
            <TutorialButton tutorialKey="settings" autoOpen={false} />
          </div>
          <SectionBody id={section} />
        </div>
      </div>
    </div>
  );
}
