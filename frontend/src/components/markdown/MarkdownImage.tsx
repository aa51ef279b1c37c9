import { ImageOff, ImageIcon, Loader2 } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';

// Addresses the page loads from itself: its own files, attachments, and inline data.
const LOCAL_SCHEMES = ['quillo:', 'quillo-asset:', 'data:', 'blob:', 'attachment:'];

/**
 * The host an image address would make the page connect to, or null for one of the page's own.
 * A reply or a note can hold an image address that carries the user's data out in its path, so
 * such images wait for a click.
 */
export function remoteImageHost(src: string): string | null {
  const trimmed = src.trim();
  if (trimmed === '') return null;
  const url = trimmed.startsWith('//') ? `https:${trimmed}` : trimmed;
  const scheme = /^([a-z][a-z0-9+.-]*:)/i.exec(url)?.[1]?.toLowerCase();
  if (!scheme) return null; // relative: the page's own origin
  if (LOCAL_SCHEMES.includes(scheme)) return null;
  try {
    return new URL(url).host || scheme.slice(0, -1);
  } catch {
    return scheme.slice(0, -1);
  }
}

type Loading = { state: 'waiting' } | { state: 'loading' } | { state: 'shown'; src: string } | { state: 'failed'; reason: string };

/** An image from another host: a placeholder naming the host, which loads this one image on click. */
export function RemoteImage({ src, alt, host }: { src: string; alt: string; host: string }) {
  const [loading, setLoading] = useState<Loading>({ state: 'waiting' });
  if (loading.state === 'shown') return <img src={loading.src} alt={alt} style={{ maxWidth: '100%' }} />;
  const load = () => {
    if (loading.state === 'loading') return;
    setLoading({ state: 'loading' });
    api
      .fetchRemoteImage(src)
      .then((data) => setLoading({ state: 'shown', src: data }))
      .catch((e: unknown) => setLoading({ state: 'failed', reason: errorMessage(e) }));
  };
  const label =
    loading.state === 'loading'
      ? `Loading image from ${host}…`
      : loading.state === 'failed'
        ? `Image from ${host} could not be loaded. Click to try again.`
        : `Image from ${host}. Click to load.`;
  const Icon = loading.state === 'loading' ? Loader2 : loading.state === 'failed' ? ImageOff : ImageIcon;
  return (
    <button
      type="button"
      data-remote-image={host}
      title={loading.state === 'failed' ? loading.reason : src}
      onClick={load}
      className="not-prose my-1 inline-flex max-w-full items-center gap-2 rounded-lg border border-dashed border-line bg-bg-card px-3 py-2 text-left text-xs text-text-dim hover:text-text focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50"
    >
      <Icon className={`h-4 w-4 shrink-0${loading.state === 'loading' ? ' animate-spin' : ''}`} aria-hidden="true" />
      <span className="min-w-0 break-words">
        {alt !== '' && <span className="font-medium text-text">{alt} · </span>}
        {label}
      </span>
    </button>
  );
}

/** A Markdown image: the page's own at once, another host's behind a click. */
export function MarkdownImage({ src, alt }: { src?: string; alt?: string }) {
  if (typeof src !== 'string' || src === '') return null;
  const host = remoteImageHost(src);
  if (host !== null) return <RemoteImage src={src} alt={alt ?? ''} host={host} />;
  return <img src={src} alt={alt ?? ''} style={{ maxWidth: '100%' }} />;
}
