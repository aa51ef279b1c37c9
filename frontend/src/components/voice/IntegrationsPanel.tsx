import {
  Cpu,
  Download,
  ExternalLink,
  Loader2,
  MessageSquare,
  Mic,
  Monitor,
  Play,
  Plug,
  RefreshCw,
  ShieldCheck,
  Volume2,
  X,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { errorMessage } from '../../api/bridge';
import { api, invoke } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import type { InputDeviceInfo } from '../../api/types';
import { Button, SelectField } from '../ui';
import { ignored, ignoreFailure } from '../../api/ignored';

/** `checking` while a live check runs; `unavailable` when it failed. */
export type CapabilityStatus = 'idle' | 'connected' | 'unsupported' | 'checking' | 'unavailable';

export const SYSTEM_DEFAULT_DEVICE = '__system_default__';
export const PREVIEW_TEXT =
  'Hi there. I am Quillo, your offline-first productivity co-pilot. This is what I sound like.';

const isMac = () => typeof navigator !== 'undefined' && navigator.platform.startsWith('Mac');

export function CapabilityGroup({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="flex items-center gap-1.5 text-xs font-semibold uppercase tracking-wide text-text-faint">
        <Plug className="h-3.5 w-3.5" aria-hidden />
        {title}
      </h3>
      <div className="flex flex-col gap-2">{children}</div>
    </section>
  );
}

const STATUS_TEXT: Record<CapabilityStatus, string> = {
  idle: 'Idle',
  connected: 'Available',
  unsupported: 'Not supported',
  checking: 'Checking…',
  unavailable: 'Unavailable',
};

function StatusText({ status }: { status: CapabilityStatus }) {
  const on = status === 'connected';
  return (
    <span className={cn('inline-flex items-center gap-1 text-xs', on ? 'text-emerald-700 dark:text-emerald-500' : 'text-text-faint')}>
      <span className={cn('h-1.5 w-1.5 rounded-full', on ? 'bg-emerald-500' : 'bg-text-faint')} aria-hidden />
      {STATUS_TEXT[status]}
    </span>
  );
}

export function CapabilityCard({
  icon,
  title,
  blurb,
  status,
  statusNode,
  footer,
  children,
}: {
  icon: ReactNode;
  title: string;
  blurb: ReactNode;
  status?: CapabilityStatus;
  statusNode?: ReactNode;
  footer?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="flex gap-3 rounded-xl border border-border p-3" data-capability={title}>
      <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-bg-soft text-text-dim">{icon}</div>
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="flex items-center gap-2">
          <span className="text-sm font-medium text-text">{title}</span>
          {statusNode ?? (status && <StatusText status={status} />)}
        </div>
        <p className="text-sm text-text-dim">{blurb}</p>
        {children}
        {footer && <p className="text-xs text-text-faint">{footer}</p>}
      </div>
    </div>
  );
}

function InstalledText({ installed }: { installed: boolean }) {
  return (
    <span className={cn('text-xs', installed ? 'text-emerald-700 dark:text-emerald-500' : 'text-text-faint')}>
      {installed ? 'Installed' : 'Not installed'}
    </span>
  );
}

function ErrorLine({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p role="alert" className="flex items-start gap-1 text-xs text-prio-p1">
      <X className="mt-0.5 h-3 w-3 shrink-0" aria-hidden />
      <span>{text}</span>
    </p>
  );
}

/** A card's state: whether the program is installed, what it is doing, its last failure. */
function useInstallCard(check: () => Promise<{ installed: boolean }>) {
  const [installed, setInstalled] = useState<boolean | null>(null);
  const [busy, setBusy] = useState<'install' | 'preview' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  const refresh = useCallback(async () => {
    try {
      const s = await check();
      if (alive.current) setInstalled(s.installed);
      return s;
    } catch (e) {
      if (alive.current) setError(errorMessage(e));
      return null;
    }
  }, [check]);
  useEffect(() => {
    alive.current = true;
    void refresh();
    return () => {
      alive.current = false;
    };
  }, [refresh]);
  const run = async (kind: 'install' | 'preview', work: () => Promise<void>) => {
    setBusy(kind);
    setError(null);
    try {
      await work();
    } catch (e) {
      if (alive.current) setError(errorMessage(e));
    } finally {
      if (alive.current) setBusy(null);
    }
  };
  return { installed, busy, error, refresh, run };
}

function InstallButton({ busy, onClick }: { busy: boolean; onClick: () => void }) {
  return (
    <Button size="sm" variant="primary" disabled={busy} onClick={onClick}>
      {busy ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden /> : <Download className="h-3.5 w-3.5" aria-hidden />}
      {busy ? 'Installing…' : 'Install'}
    </Button>
  );
}

export function PiperVoiceCard() {
  const card = useInstallCard(api.voiceCheckPiper);
  const playing = useRef<HTMLAudioElement | null>(null);
  const install = () =>
    card.run('install', async () => {
      await api.voiceInstallPiper();
      await card.refresh();
    });
  const preview = () =>
    card.run('preview', async () => {
      const r = await api.voiceSynthesize(PREVIEW_TEXT);
      try {
        playing.current?.pause();
      } catch (e) {
        ignoreFailure('voice', 'the old preview is gone already', e);
      }
      const el = new Audio(`data:${r.audio_mime};base64,${r.audio_base64}`);
      playing.current = el;
      await el.play();
    });
  return (
    <CapabilityCard
      icon={<Volume2 className="h-4 w-4" aria-hidden />}
      title="Natural voice (Piper)"
      statusNode={<InstalledText installed={card.installed === true} />}
      blurb="Open-source neural TTS that runs locally on this machine."
    >
      <div className="flex items-center gap-2">
        {card.installed ? (
          <Button size="sm" variant="ghost" disabled={card.busy === 'preview'} onClick={preview}>
            {card.busy === 'preview' ? (
              <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden />
            ) : (
              <Play className="h-3.5 w-3.5" aria-hidden />
            )}
            {card.busy === 'preview' ? 'Synthesizing…' : 'Preview voice'}
          </Button>
        ) : (
          <>
            <InstallButton busy={card.busy === 'install'} onClick={install} />
            <span className="text-xs text-text-faint">≈90 MB · one-time install</span>
          </>
        )}
      </div>
      <ErrorLine text={card.error} />
    </CapabilityCard>
  );
}

export function WhisperCard() {
  const [hint, setHint] = useState<string | null>(null);
  const [modelFile, setModelFile] = useState<string | null>(null);
  const check = useCallback(async () => {
    const s = await api.voiceCheckWhisper();
    setHint(s.program_hint ?? null);
    setModelFile(s.model_id);
    return s;
  }, []);
  const card = useInstallCard(check);
  const install = () =>
    card.run('install', async () => {
      await api.voiceInstallWhisper();
      await card.refresh();
    });
  return (
    <CapabilityCard
      icon={<Mic className="h-4 w-4" aria-hidden />}
      title="Local transcription (Whisper)"
      statusNode={<InstalledText installed={card.installed === true} />}
      blurb="Open-source on-device speech-to-text. Powers Tap-and-speak without an OpenAI key."
    >
      <div className="flex items-center gap-2">
        {card.installed ? (
          <span className="text-xs text-text-faint">
            {(modelFile ?? 'ggml-base.en.bin').replace(/\.bin$/, '')} model · ~150 ms latency on M-series CPUs
          </span>
        ) : (
          <>
            <InstallButton busy={card.busy === 'install'} onClick={install} />
            <span className="text-xs text-text-faint">≈150 MB model · one-time download</span>
          </>
        )}
      </div>
      {!card.installed && hint && <p className="text-xs text-text-dim">{hint}</p>}
      <ErrorLine text={card.error} />
    </CapabilityCard>
  );
}

export function MicrophoneCard() {
  const [devices, setDevices] = useState<InputDeviceInfo[]>([]);
  const [selected, setSelected] = useState('');
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // What the last device listing found: the card is available only when the sound server answered.
  const [status, setStatus] = useState<CapabilityStatus>('checking');
  const alive = useRef(true);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const [list, settings] = await Promise.all([
        api.voiceListInputDevices().then(
          (l) => {
            if (alive.current) setStatus('connected');
            return l;
          },
          (e) => {
            if (alive.current) setStatus('unavailable');
            throw e;
          },
        ),
        api.getSettings(),
      ]);
      if (!alive.current) return;
      setError(null);
      setDevices(list);
      const stored = (settings as Record<string, unknown>)['voice.input_device'];
      setSelected(typeof stored === 'string' ? stored : '');
    } catch (e) {
      if (alive.current) setError(errorMessage(e));
    } finally {
      if (alive.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, [load]);

  const choose = async (value: string) => {
    const name = value === SYSTEM_DEFAULT_DEVICE ? '' : value;
    setSelected(name);
    try {
      await api.updateSettings({ 'voice.input_device': name });
    } catch (e) {
      if (alive.current) setError(errorMessage(e));
    }
  };

  const requestAccess = async () => {
    // The settings are opened whether or not the ask went through: access is granted there.
    await api.voiceRequestMicPermission().catch(ignored('voice', 'the sound settings open all the same'));
    try {
      await api.voiceOpenMicSettings();
    } catch (e) {
      if (alive.current) setError(errorMessage(e));
    }
  };

  const fallback = devices.find((d) => d.is_default);
  const options = [
    { value: SYSTEM_DEFAULT_DEVICE, label: fallback ? `System default (${fallback.name})` : 'System default' },
    ...devices.map((d) => ({ value: d.name, label: d.is_default ? `${d.name} (default)` : d.name })),
  ];

  return (
    <CapabilityCard
      icon={<Mic className="h-4 w-4" aria-hidden />}
      title="Voice (push-to-talk)"
      status={status}
      blurb="Dictate into the co-pilot chat composer. Audio is captured natively by Quillo and transcribed by Whisper."
      footer="Audio comes from PulseAudio or PipeWire: use the dropdown to override the default source when several microphones are attached. If transcription is silent, check the input in your desktop's sound and privacy settings."
    >
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-sm text-text-dim">Microphone</span>
        <SelectField
          value={selected === '' ? SYSTEM_DEFAULT_DEVICE : selected}
          onValueChange={(v) => void choose(v)}
          options={options}
          ariaLabel="Microphone input device"
          triggerClassName="min-w-[260px]"
        />
        <Button size="sm" variant="ghost" disabled={loading} onClick={() => void load()}>
          <RefreshCw className={cn('h-3.5 w-3.5', loading && 'animate-spin')} aria-hidden />
          Refresh
        </Button>
        <Button size="sm" onClick={() => void requestAccess()}>
          <ExternalLink className="h-3.5 w-3.5" aria-hidden />
          Request mic access
        </Button>
      </div>
      <ErrorLine text={error} />
    </CapabilityCard>
  );
}

/** Ollama embeddings, available once the configured server has embedded a word. */
export function EmbeddingsCard() {
  const [status, setStatus] = useState<CapabilityStatus>('checking');
  const [error, setError] = useState<string | null>(null);
  const [address, setAddress] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    invoke('ollama_embed', { inputs: ['ping'], model: null }).then(
      (answer) => {
        if (!live) return;
        setStatus('connected');
        setAddress(answer?.address ?? null);
      },
      (e) => {
        if (!live) return;
        setStatus('unavailable');
        setError(errorMessage(e));
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return (
    <CapabilityCard
      icon={<Cpu className="h-4 w-4" aria-hidden />}
      title="Ollama embeddings"
      blurb="Generate local embeddings via your running Ollama server for offline RAG."
      status={status}
      footer="Uses the Ollama base URL when Ollama is the AI provider, otherwise the local server at http://127.0.0.1:11434. Override the embed model with the `ai.embed_model` setting (default `nomic-embed-text`)."
    >
      {/* Why it is unavailable: a finding of the check, not a failure of something the user did. */}
      {address && (
        <p className="text-xs text-text-dim" data-testid="embeddings-address">
          Ollama server: <code className="font-mono">{address}</code>
        </p>
      )}
      {error && <p className="text-xs text-text-dim" data-testid="embeddings-reason">{error}</p>}
    </CapabilityCard>
  );
}

/** Settings > Integrations: what runs on this machine, the speech programs and the microphone. */
export function IntegrationsPanel() {
  const mac = isMac();
  return (
    <div className="flex flex-col gap-4">
      <p className="flex items-start gap-2 rounded-xl bg-bg-soft p-3 text-sm text-text-dim">
        <ShieldCheck className="mt-0.5 h-4 w-4 shrink-0 text-emerald-500" aria-hidden />
        Every capability below runs on-device. No tokens, no telemetry — anything that talks to a cloud service is
        opt-in and uses a key you supply.
      </p>
      <CapabilityGroup title="Local capabilities">
        <CapabilityCard
          icon={<Monitor className="h-4 w-4" aria-hidden />}
          title="Screen capture"
          blurb="Send a screenshot or share your screen with the co-pilot in chat."
          status="connected"
          footer="One-shot via the Monitor icon in chat, or toggle continuous sharing for ~1 frame / 2s."
        />
        <MicrophoneCard />
        <EmbeddingsCard />
        <CapabilityCard
          icon={<MessageSquare className="h-4 w-4" aria-hidden />}
          title="Messages scanner"
          blurb="Reads recent chat messages so the co-pilot can summarize threads. Not available on Linux: the desktop keeps no shared message store to read."
          status={mac ? 'connected' : 'unsupported'}
          footer="Nothing to grant here; the co-pilot is told the scanner is unsupported."
        />
        <PiperVoiceCard />
        <WhisperCard />
      </CapabilityGroup>
    </div>
  );
}
