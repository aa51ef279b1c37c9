import { Children, memo, useMemo, useRef, type ComponentProps, type ElementType, type MouseEvent, type ReactNode } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { fileSrc } from '../../api/bridge';
import type { NoteAttachment } from '../../api/types';
import { MarkdownImage } from './MarkdownImage';
import { openExternalLink } from '../../lib/externalLink';
import { decorate, resolveAttachmentUrl, safeUrl } from './markdownText';

export interface NoteMarkdownProps {
  text: string;
  attachments?: readonly NoteAttachment[];
  /** A "#tag" was clicked (the tag without "#"). */
  onTag?: (tag: string) => void;
  /** A "[[wiki link]]" was clicked (the text between the brackets). */
  onWikiLink?: (target: string) => void;
  className?: string;
}

/** Typography for rendered notes, in the page's own colours. */
export const PROSE =
  'prose prose-sm max-w-none text-text [--tw-prose-body:var(--text)] [--tw-prose-headings:var(--text)] [--tw-prose-bold:var(--text)] ' +
  '[--tw-prose-links:var(--accent)] [--tw-prose-code:var(--text)] [--tw-prose-quotes:var(--text-dim)] [--tw-prose-bullets:var(--text-faint)] ' +
  '[--tw-prose-counters:var(--text-faint)] [--tw-prose-hr:var(--line)] [--tw-prose-th-borders:var(--line)] [--tw-prose-td-borders:var(--line)] ' +
  '[--tw-prose-pre-bg:var(--bg-card)] [--tw-prose-pre-code:var(--text)] [--tw-prose-quote-borders:var(--line)]';

const NO_ATTACHMENTS: readonly NoteAttachment[] = [];
const REMARK = [remarkGfm];

function openLink(e: MouseEvent<HTMLAnchorElement>, href: string | undefined) {
  // Web and mail links go to the system's browser; nothing else leaves or replaces the page.
  e.preventDefault();
  openExternalLink(href);
}

type OwnDirectionTag = 'ul' | 'ol' | 'h1' | 'h2' | 'h3' | 'h4' | 'h5' | 'h6' | 'blockquote' | 'td' | 'th';

/** The element as the renderer makes it, taking its direction from its own text. */
function ownDirection<T extends OwnDirectionTag>(Tag: T) {
  return function OwnDirection({ node: _node, ...props }: ComponentProps<T> & { node?: unknown }) {
    const Element = Tag as unknown as ElementType;
    return <Element dir="auto" {...props} />;
  };
}

const linkClass = 'cursor-pointer text-accent hover:underline';

function decorateChildren(children: ReactNode, onTag?: (tag: string) => void, onWikiLink?: (t: string) => void): ReactNode {
  return Children.map(children, (child) => {
    if (typeof child !== 'string') return child;
    const pieces = decorate(child);
    if (pieces.length === 1 && pieces[0].kind === 'text') return child;
    return pieces.map((p, i) => {
      if (p.kind === 'text') return p.text;
      if (p.kind === 'tag')
        return (
          <a key={i} role="button" className={linkClass} data-tag={p.tag} onClick={() => onTag?.(p.tag.toLowerCase())}>
            #{p.tag}
          </a>
        );
      return (
        <a key={i} role="button" className={linkClass} data-wiki={p.target} onClick={() => onWikiLink?.(p.target)}>
          {p.target}
        </a>
      );
    });
  });
}

/**
 * A note rendered from Markdown with the table, strikethrough, autolink, footnote and task-list
 * extensions. HTML in the text shows as text; only web, mail and attachment URLs survive, and an
 * image from another host waits for a click.
 */
export const NoteMarkdown = memo(function NoteMarkdown({ text, attachments = NO_ATTACHMENTS, onTag, onWikiLink, className }: NoteMarkdownProps) {
  // The element types stay the same between draws (the handlers are read through a ref): new ones
  // each draw made the renderer build every element of the note again.
  const handlers = useRef({ onTag, onWikiLink });
  handlers.current = { onTag, onWikiLink };
  const components = useMemo<Components>(() => {
    const deco = (children: ReactNode) =>
      decorateChildren(
        children,
        (tag) => handlers.current.onTag?.(tag),
        (target) => handlers.current.onWikiLink?.(target),
      );
    return {
      // A note's headings stand under the screen's own: heard a level lower, drawn as written.
      // Each block takes its direction from its own text: a Hebrew paragraph reads right to
      // left, a Hebrew list has its markers (and a checklist its boxes) at the right.
      h1: ({ children }) => <h1 role="heading" aria-level={2} dir="auto">{children}</h1>,
      h2: ({ children }) => <h2 role="heading" aria-level={3} dir="auto">{children}</h2>,
      h3: ({ children }) => <h3 role="heading" aria-level={4} dir="auto">{children}</h3>,
      h4: ({ children }) => <h4 role="heading" aria-level={5} dir="auto">{children}</h4>,
      h5: ({ children }) => <h5 role="heading" aria-level={6} dir="auto">{children}</h5>,
      p: ({ children }) => <p dir="auto">{deco(children)}</p>,
      // A checklist item shows its checkbox instead of a bullet.
      li: ({ children, className: cls }) => (
        <li dir="auto" className={cls?.includes('task-list-item') ? `${cls} list-none` : cls}>
          {deco(children)}
        </li>
      ),
      ul: ownDirection('ul'),
      ol: ownDirection('ol'),
      h6: ownDirection('h6'),
      blockquote: ownDirection('blockquote'),
      td: ownDirection('td'),
      th: ownDirection('th'),
      em: ({ children }) => <em>{deco(children)}</em>,
      strong: ({ children }) => <strong>{deco(children)}</strong>,
      a: ({ href, children }) => {
        const resolved = href ? resolveAttachmentUrl(href, attachments, fileSrc) : href;
        return (
          <a href={resolved} target="_blank" rel="noreferrer" onClick={(e) => openLink(e, resolved)}>
            {children}
          </a>
        );
      },
      img: ({ src, alt }) => (
        <MarkdownImage src={typeof src === 'string' ? resolveAttachmentUrl(src, attachments, fileSrc) : undefined} alt={alt} />
      ),
    };
  }, [attachments]);
  return (
    <div className={className}>
      <ReactMarkdown remarkPlugins={REMARK} urlTransform={safeUrl} components={components}>
        {text}
      </ReactMarkdown>
    </div>
  );
});

/**
 * Renders a short note once without showing it, so that the first note's preview does not run
 * the parser's code cold.
 */
export function warmNoteMarkdown(): void {
  ReactMarkdown({ children: '# Title\n\nSome *text*, `code`, a #tag and [[a link]].\n\n- [ ] item\n\n| a | b |\n| - | - |\n| 1 | 2 |\n', remarkPlugins: REMARK, urlTransform: safeUrl });
}
