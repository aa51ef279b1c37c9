import type { NoteAttachment } from '../../api/types';

// ---- tags and wiki links in rendered text ----

export type TextPiece = { kind: 'text'; text: string } | { kind: 'tag'; tag: string } | { kind: 'wiki'; target: string };

/** Splits a text into plain runs, "#tag" words and "[[wiki links]]", left to right. */
export function decorate(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  const re = /(^|\s)(#[A-Za-z0-9_-]+)|(\[\[[^\]]+\]\])/g;
  let last = 0;
  const pushText = (t: string) => {
    if (t === '') return;
    const prev = pieces[pieces.length - 1];
    if (prev?.kind === 'text') prev.text += t;
    else pieces.push({ kind: 'text', text: t });
  };
  for (let m = re.exec(text); m; m = re.exec(text)) {
    pushText(text.slice(last, m.index));
    if (m[2] !== undefined) {
      pushText(m[1]);
      pieces.push({ kind: 'tag', tag: m[2].slice(1) });
    } else {
      pieces.push({ kind: 'wiki', target: m[3].slice(2, -2) });
    }
    last = m.index + m[0].length;
  }
  pushText(text.slice(last));
  return pieces;
}

/** What a wiki link's text names: a task ("@query", trimmed and lower-cased) or a note title. */
export function wikiTarget(text: string): { kind: 'task'; query: string } | { kind: 'note'; title: string } {
  if (text.startsWith('@')) {
    const query = text.slice(1).trim().toLowerCase();
    if (query !== '') return { kind: 'task', query };
  }
  return { kind: 'note', title: text };
}

// ---- links and attachments ----

const ATTACHMENT = 'attachment://';
const SAFE_SCHEMES = ['http:', 'https:', 'mailto:'];

/**
 * The URL a rendered link or image may carry: http, https, mailto and attachment links; every
 * other URL (scripts, data, relative paths into the page) is emptied.
 */
export function safeUrl(url: string): string {
  const trimmed = url.trim();
  if (trimmed.startsWith(ATTACHMENT)) return trimmed;
  const scheme = /^([a-z][a-z0-9+.-]*:)/i.exec(trimmed)?.[1]?.toLowerCase();
  return scheme && SAFE_SCHEMES.includes(scheme) ? trimmed : '';
}

/** An attachment URL's file, as the page may load it; other URLs stay as they are. */
export function resolveAttachmentUrl(url: string, attachments: readonly NoteAttachment[], toAsset: (path: string) => string): string {
  if (!url.startsWith(ATTACHMENT)) return url;
  const found = attachments.find((a) => a.id === url.slice(ATTACHMENT.length));
  return found ? toAsset(found.file_path) : url;
}

/** The Markdown that links an uploaded file at the end of a note. */
export function attachmentMarkdown(att: Pick<NoteAttachment, 'id' | 'filename' | 'mime_type'>): string {
  const link = `[${att.filename}](${ATTACHMENT}${att.id})`;
  return `\n\n${att.mime_type.startsWith('image/') ? '!' : ''}${link}\n`;
}
