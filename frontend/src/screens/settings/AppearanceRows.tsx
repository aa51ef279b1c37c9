import { Check } from 'lucide-react';
import { useEffect, useState } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import { Button } from '../../components/ui/Button';
import { TextArea } from '../../components/ui/TextArea';
import { useSetting, useSettingsStore } from '../../stores/settingsStore';
import { pushToast } from '../../stores/toastStore';
import { readableOn } from '../../styles/contrast';
import { ACCENT_SWATCHES, isHexColor, resolveThemeMode, THEME_PRESETS } from '../../styles/theme';
import { accentCommit, themeImportWrites, themeJson } from './settingsModel';
import { SettingsRow } from './SettingsParts';
import { ignored } from '../../api/ignored';

const setSetting = (key: string, value: string) => useSettingsStore.getState().set(key, value);

export function ColorThemePicker() {
  const mode = useSetting('theme.mode', 'dark');
  const chosen = useSetting('theme.preset', 'default');
  const variant = resolveThemeMode(mode) === 'dark' ? 'dark' : 'light';
  return (
    <div className="flex flex-col gap-2">
      <SettingsRow
        label="Color theme"
        hint={`Palette for the ${variant} variant. Switches automatically when you change theme.`}
      />
      <div className="grid w-[19rem] grid-cols-4 gap-2" data-variant={variant}>
        {THEME_PRESETS.map((p) => {
          const pal = p[variant];
          const selected = p.id === chosen;
          return (
            <button
              key={p.id}
              type="button"
              aria-label={p.label}
              title={p.label}
              aria-pressed={selected}
              onClick={() => void setSetting('theme.preset', p.id).catch(ignored('settings', 'the theme stays as it was'))}
              className={cn('relative h-12 overflow-hidden rounded-lg border border-line', selected && 'ring-2 ring-accent')}
              style={{ background: pal.bg }}
            >
              <span className="absolute inset-0 flex">
                <span className="flex-1" style={{ background: pal.bgSoft }} />
                <span className="flex-1" style={{ background: pal.bgCard }} />
                <span className="flex-1" style={{ background: pal.bg }} />
              </span>
              <span className="absolute bottom-1 left-1 h-2.5 w-2.5 rounded-full" style={{ background: pal.accent }} />
              <span
                className="absolute bottom-0.5 right-0.5 rounded px-1 text-[9px] leading-tight"
                style={{ color: pal.text, background: pal.bgSoft }}
              >
                {p.label}
              </span>
              {selected && (
                <span className="absolute right-0.5 top-0.5 flex h-3.5 w-3.5 items-center justify-center rounded-full bg-accent text-on-accent">
                  <Check className="h-2.5 w-2.5" aria-hidden="true" />
                </span>
              )}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function AccentPicker() {
  const stored = useSetting('theme.accent', '');
  const [draft, setDraft] = useState(stored);
  useEffect(() => setDraft(stored), [stored]);

  const commit = () => {
    const outcome = accentCommit(draft, stored);
    if (outcome === 'keep') return;
    if (outcome === 'invalid') {
      setDraft(stored);
      pushToast('Invalid hex', 'Use the format #RRGGBB (e.g. #4F8EF7).');
      return;
    }
    void setSetting('theme.accent', outcome.store).catch(ignored('settings', 'the accent stays as it was'));
  };

  return (
    <div className="flex flex-col gap-2">
      <SettingsRow label="Accent color" hint="Overrides the theme's accent. Leave empty for default." />
      <div className="flex flex-wrap items-center gap-2">
        <Button
          size="sm"
          variant={stored === '' ? 'primary' : 'secondary'}
          title="Use theme default"
          onClick={() => void setSetting('theme.accent', '').catch(ignored('settings', 'the accent stays as it was'))}
        >
          Default
        </Button>
        {ACCENT_SWATCHES.map((s) => {
          const selected = stored.toLowerCase() === s.color.toLowerCase();
          return (
            <button
              key={s.id}
              type="button"
              aria-label={s.label}
              title={s.label}
              aria-pressed={selected}
              onClick={() => void setSetting('theme.accent', s.color).catch(ignored('settings', 'the accent stays as it was'))}
              className={cn('flex h-7 w-7 items-center justify-center rounded-md', selected && 'ring-2 ring-text ring-offset-2 ring-offset-bg-soft')}
              style={{ background: s.color }}
            >
              {selected && <Check className="h-4 w-4" style={{ color: readableOn(s.color) }} aria-hidden="true" />}
            </button>
          );
        })}
        <span className="flex items-center gap-1.5">
          <input
            dir="auto"
            aria-label="Accent hex"
            className="h-7 w-24 rounded-md bg-bg-card px-2 font-mono text-xs text-text outline-none focus:ring-2 focus:ring-accent/50"
            placeholder="#RRGGBB"
            spellCheck={false}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={commit}
            onKeyDown={(e) => {
              if (e.key === 'Enter') e.currentTarget.blur();
            }}
          />
          <span
            className="h-5 w-5 rounded border border-line"
            data-preview={isHexColor(draft) ? draft : 'none'}
            style={{ background: isHexColor(draft) ? draft : 'transparent' }}
          />
        </span>
      </div>
    </div>
  );
}

export function ThemeShare() {
  const mode = useSetting('theme.mode', 'dark');
  const preset = useSetting('theme.preset', 'default');
  const accent = useSetting('theme.accent', '');
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);

  const exportTheme = async () => {
    try {
      await navigator.clipboard.writeText(themeJson({ mode, preset, accent }));
      pushToast('Theme copied', 'Paste anywhere to share.');
    } catch {
      pushToast('Copy failed');
    }
  };

  const apply = async () => {
    setError(null);
    try {
      for (const [key, value] of themeImportWrites(text)) await setSetting(key, value);
      pushToast('Theme applied');
      setText('');
      setOpen(false);
    } catch (e) {
      const message = e instanceof Error ? e.message : '';
      setError(message || 'Invalid JSON');
    }
  };

  return (
    <div className="flex flex-col gap-2">
      <SettingsRow label="Share theme" hint="Export a JSON snippet or paste one to apply.">
        <Button size="sm" onClick={() => void exportTheme()}>
          Export to clipboard
        </Button>
        <Button size="sm" onClick={() => setOpen((o) => !o)}>
          {open ? 'Cancel' : 'Import…'}
        </Button>
      </SettingsRow>
      {open && (
        <div className="flex flex-col gap-2">
          <TextArea
            aria-label="Theme JSON"
            rows={4}
            className="font-mono text-xs"
            placeholder="Paste JSON here…"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          {error && <p className="text-xs text-prio-p1" role="alert">{error}</p>}
          <div>
            <Button size="sm" variant="primary" disabled={text.trim() === ''} onClick={() => void apply()}>
              Apply
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
