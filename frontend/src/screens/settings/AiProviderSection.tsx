import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { Button } from '../../components/ui/Button';
import { SelectField } from '../../components/ui/SelectField';
import { useSetting, useSettingsStore } from '../../stores/settingsStore';
import { pushToast } from '../../stores/toastStore';
import { asProvider, CUSTOM_MODEL, isCustomModel, PROVIDER_IDS, PROVIDER_LABELS, PROVIDER_MODELS } from './settingsModel';
import { SettingsRow, SettingsSection } from './SettingsParts';
import { ignored } from '../../api/ignored';

const setSetting = (key: string, value: string) => useSettingsStore.getState().set(key, value).catch(ignored('settings', 'the setting keeps its stored value'));

export interface ApiKeyFieldProps {
  label: string;
  hasKey: boolean;
  onSave: (key: string) => Promise<void>;
  onDelete: () => Promise<void> | void;
}

export function ApiKeyField({ label, hasKey, onSave, onDelete }: ApiKeyFieldProps) {
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const key = text.trim();
    if (key === '') return;
    setSaving(true);
    try {
      await onSave(key);
      setText('');
      pushToast('API key saved');
    } catch (e) {
      pushToast(`Save failed: ${errorMessage(e)}`);
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsRow label={label}>
      {hasKey ? (
        <>
          <span className="font-mono text-sm text-text-dim" data-has-key="true">
            ••••••••
          </span>
          <Button size="sm" variant="danger" onClick={() => void Promise.resolve(onDelete()).catch(ignored('settings', 'the key stays stored'))}>
            Remove
          </Button>
        </>
      ) : (
        <>
          <input
            dir="auto"
            type="password"
            aria-label={label}
            autoComplete="off"
            placeholder="paste key"
            className="h-8 w-56 rounded-lg bg-bg-card px-3 text-sm text-text outline-none focus:ring-2 focus:ring-accent/50"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <Button size="sm" variant="primary" disabled={text === '' || saving} onClick={() => void save()}>
            {saving ? 'Saving…' : 'Save'}
          </Button>
        </>
      )}
    </SettingsRow>
  );
}

/** A key row over its own set and delete commands; the flag follows each success. */
function CommandKeyField({ label, hasKey, setHasKey, save, remove }: {
  label: string;
  hasKey: boolean;
  setHasKey: (has: boolean) => void;
  save: (key: string) => Promise<unknown>;
  remove: () => Promise<unknown>;
}) {
  return (
    <ApiKeyField
      label={label}
      hasKey={hasKey}
      onSave={async (k) => {
        await save(k);
        setHasKey(true);
      }}
      onDelete={async () => {
        await remove();
        setHasKey(false);
      }}
    />
  );
}

export function AiProviderSection() {
  const provider = asProvider(useSetting('ai.provider', 'gemini'));
  const model = useSetting('ai.model', '');
  const baseUrl = useSetting('ai.base_url', '');
  const hasGeminiKey = useSettingsStore((s) => s.hasGeminiKey);
  const [hasOpenai, setHasOpenai] = useState(false);
  const [hasAnthropic, setHasAnthropic] = useState(false);
  const custom = isCustomModel(provider, model);
  const [customText, setCustomText] = useState(custom ? model : '');
  const [showCustom, setShowCustom] = useState(custom);
  const [urlDraft, setUrlDraft] = useState(baseUrl);
  const customRef = useRef<HTMLInputElement>(null);
  // Only typed text is stored on leaving the field: a field that flashes up while the provider
  // and its first model are being stored must not write the old model back.
  const customTyped = useRef(false);

  useEffect(() => {
    let live = true;
    api.hasOpenaiKey().then((h) => live && setHasOpenai(h === true), () => live && setHasOpenai(false));
    api.hasAnthropicKey().then((h) => live && setHasAnthropic(h === true), () => live && setHasAnthropic(false));
    return () => {
      live = false;
    };
  }, [provider]);
  // Reset with the provider, and again once its first model has been stored after it.
  useEffect(() => {
    const nowCustom = isCustomModel(provider, model);
    setCustomText(nowCustom ? model : '');
    setShowCustom(nowCustom);
    customTyped.current = false;
  }, [provider, model]);
  useEffect(() => setUrlDraft(baseUrl), [baseUrl]);
  useEffect(() => {
    if (showCustom) customRef.current?.focus();
  }, [showCustom]);

  const chooseProvider = async (next: string) => {
    const id = asProvider(next);
    await setSetting('ai.provider', id);
    const first = PROVIDER_MODELS[id][0];
    if (first) await setSetting('ai.model', first.id);
  };

  const chooseModel = (value: string) => {
    if (value === CUSTOM_MODEL) {
      setShowCustom(true);
      if (customText === '') setCustomText(model);
      return;
    }
    setShowCustom(false);
    setCustomText('');
    void setSetting('ai.model', value);
  };

  const commitCustom = () => {
    const t = customText.trim();
    if (t !== '' && customTyped.current) void setSetting('ai.model', t);
  };

  const models = PROVIDER_MODELS[provider];
  const customLabel = custom && model !== '' ? `Custom: ${model}` : 'Custom model name…';
  const selectValue = showCustom || custom ? CUSTOM_MODEL : model;
  const fieldShown = provider === 'custom' || showCustom || custom;

  const keyRow = (() => {
    switch (provider) {
      case 'gemini':
        return (
          <ApiKeyField
            label="Gemini API key"
            hasKey={hasGeminiKey}
            onSave={(k) => useSettingsStore.getState().setGeminiKey(k)}
            onDelete={() => useSettingsStore.getState().deleteGeminiKey()}
          />
        );
      case 'openai':
      case 'custom':
        return (
          <CommandKeyField
            label={provider === 'openai' ? 'OpenAI API key' : 'API key (OpenAI-compatible)'}
            hasKey={hasOpenai}
            setHasKey={setHasOpenai}
            save={api.setOpenaiKey}
            remove={api.deleteOpenaiKey}
          />
        );
      case 'anthropic':
        return (
          <CommandKeyField
            label="Anthropic API key"
            hasKey={hasAnthropic}
            setHasKey={setHasAnthropic}
            save={api.setAnthropicKey}
            remove={api.deleteAnthropicKey}
          />
        );
      case 'ollama':
        return (
          <p className="text-xs text-text-faint">
            Local Ollama doesn't need an API key. Make sure the server is running and the model is pulled:{' '}
            <code className="rounded bg-bg-card px-1 font-mono">ollama pull {model || '<model>'}</code>
          </p>
        );
    }
  })();

  return (
    <SettingsSection title="AI provider">
      <SettingsRow label="Provider">
        <SelectField
          ariaLabel="Provider"
          triggerClassName="w-72"
          value={provider}
          onValueChange={(v) => void chooseProvider(v)}
          options={PROVIDER_IDS.map((id) => ({ value: id, label: PROVIDER_LABELS[id] }))}
        />
      </SettingsRow>
      <SettingsRow label="Model">
        <div className="flex flex-col items-end gap-2">
          {provider !== 'custom' && (
            <SelectField
              ariaLabel="Model"
              triggerClassName="w-72"
              value={selectValue}
              onValueChange={chooseModel}
              options={[...models.map((o) => ({ value: o.id, label: o.label })), { value: CUSTOM_MODEL, label: customLabel }]}
            />
          )}
          {fieldShown && (
            <input
              dir="auto"
              ref={customRef}
              aria-label="Custom model"
              className="h-9 w-72 rounded-lg bg-bg-card px-3 font-mono text-sm text-text outline-none focus:ring-2 focus:ring-accent/50"
              placeholder="e.g. gemini-3.1-pro-preview"
              value={customText}
              onChange={(e) => {
                customTyped.current = true;
                setCustomText(e.target.value);
              }}
              onBlur={commitCustom}
              onKeyDown={(e) => {
                if (e.key === 'Enter') e.currentTarget.blur();
              }}
            />
          )}
        </div>
      </SettingsRow>
      {(provider === 'ollama' || provider === 'custom') && (
        <SettingsRow label={provider === 'ollama' ? 'Ollama base URL' : 'Base URL (OpenAI-compatible)'}>
          <input
            dir="auto"
            aria-label="Base URL"
            className="h-9 w-72 rounded-lg bg-bg-card px-3 font-mono text-sm text-text outline-none focus:ring-2 focus:ring-accent/50"
            placeholder={provider === 'ollama' ? 'http://127.0.0.1:11434' : 'https://api.example.com/v1'}
            value={urlDraft}
            onChange={(e) => setUrlDraft(e.target.value)}
            onBlur={() => void setSetting('ai.base_url', urlDraft.trim())}
          />
        </SettingsRow>
      )}
      {keyRow}
    </SettingsSection>
  );
}
