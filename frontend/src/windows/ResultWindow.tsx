import { Loader2, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import ReactMarkdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { invoke } from '../api/client';
import { useAppEvent } from '../api/events';
import type { Project, ResultPayload } from '../api/types';
import { applyStoredTheme } from '../lib/storedTheme';
import { localDay } from '../lib/dates';
import { MarkdownImage } from '../components/markdown/MarkdownImage';
import { openExternalLink } from '../lib/externalLink';
import { PROSE } from '../components/markdown/NoteMarkdown';
import { safeUrl } from '../components/markdown/markdownText';
import { defaultProject, resultToNote, resultToTask, type Outcome, type ResultCalls } from './captureModel';
import { ignored } from '../api/ignored';

const REMARK = [remarkGfm];

const calls: ResultCalls = {
  shortTitle: (text) => invoke('ai_short_title', { text }),
  createTask: (input) => invoke('create_task', { input }),
  createNote: (input) => invoke('create_note', { input }),
  hide: () => invoke('hide_result'),
};

const hide = () => void invoke('hide_result').catch(ignored('result', 'the window stays shown'));

/** The result window's root: the last skill answer next to its source text. */
export function ResultWindow() {
  const [payload, setPayload] = useState<ResultPayload | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [projects, setProjects] = useState<Project[]>([]);
  const [projectId, setProjectId] = useState<string | null>(null);

  useEffect(() => {
    invoke('list_projects', { includeArchived: false }).then((list) => {
      setProjects(list);
      setProjectId(defaultProject(list)?.id ?? null);
    }, ignored('result', 'the result can be saved to no project'));
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') hide();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useAppEvent('result:open', (next) => {
    applyStoredTheme();
    setPayload(next);
    setError(null);
  });

  if (!payload) {
    return <div className="flex h-full items-center justify-center text-sm text-text-faint">Waiting…</div>;
  }

  // A failed save keeps the window and the answer, and says why.
  const save = async (action: () => Promise<Outcome>) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    const outcome = await action();
    setBusy(false);
    if (outcome.kind === 'failed') setError(outcome.message);
  };

  const copy = () => {
    navigator.clipboard?.writeText(payload.result).catch(ignored('result', 'nothing is copied'));
  };

  return (
    <div className="flex h-full flex-col gap-2 bg-bg p-3 text-sm text-text" data-testid="result-window">
      <div className="flex items-center gap-2">
        <div data-testid="result-label" dir="auto" className="min-w-0 flex-1 truncate text-xs uppercase tracking-wide text-text-dim">
          {payload.label}
        </div>
        {/* A choice sized by its longest name would push Close out of the window: it shrinks instead. */}
        <select
          aria-label="Project"
          className="min-w-0 max-w-[50%] shrink rounded-md border border-line bg-bg-soft px-2 py-1 text-xs text-text"
          value={projectId ?? ''}
          onChange={(e) => setProjectId(e.target.value === '' ? null : e.target.value)}
        >
          {projects.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
        <button type="button" aria-label="Close" onClick={hide} className="shrink-0 rounded p-1 text-text-dim hover:bg-bg-card hover:text-text">
          <X className="h-4 w-4" />
        </button>
      </div>
      <div className="grid min-h-0 flex-1 grid-cols-2 gap-3">
        <section className="min-h-0 overflow-auto">
          <h2 className="mb-1 text-xs text-text-faint">Source</h2>
          <p data-testid="result-source" dir="auto" className="whitespace-pre-wrap">
            {payload.source}
          </p>
        </section>
        <section className="min-h-0 overflow-auto">
          <h2 className="mb-1 text-xs text-text-faint">Result</h2>
          <div data-testid="result-body" dir="auto" className={PROSE}>
            <ReactMarkdown
              remarkPlugins={REMARK}
              urlTransform={safeUrl}
              components={{
                a: ({ href, children }) => (
                  <a
                    href={href}
                    onClick={(e) => {
                      // Links open in the system's browser; the window never navigates.
                      e.preventDefault();
                      openExternalLink(href);
                    }}
                  >
                    {children}
                  </a>
                ),
                img: ({ src, alt }) => <MarkdownImage src={typeof src === 'string' ? src : undefined} alt={alt} />,
              }}
            >
              {payload.result}
            </ReactMarkdown>
          </div>
        </section>
      </div>
      <div className="flex items-center gap-2">
        <button type="button" disabled={busy} onClick={copy} className="rounded-md bg-bg-soft px-3 py-1 hover:bg-bg-card disabled:opacity-50">
          Copy
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={() => void save(() => resultToTask(payload.result, projectId, localDay(), calls))}
          className="rounded-md bg-bg-soft px-3 py-1 hover:bg-bg-card disabled:opacity-50"
        >
          Task
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={() => void save(() => resultToNote(payload.result, payload.label, projectId, calls))}
          className="rounded-md bg-bg-soft px-3 py-1 hover:bg-bg-card disabled:opacity-50"
        >
          Note
        </button>
        <span data-testid="result-error" role={error ? 'alert' : undefined} className="min-w-0 flex-1 truncate text-xs text-prio-p1" title={error ?? undefined}>
          {error}
        </span>
        {busy && <Loader2 className="h-4 w-4 animate-spin text-text-dim" aria-label="Saving" />}
      </div>
    </div>
  );
}
