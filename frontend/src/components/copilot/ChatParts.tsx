import { ArrowRight, Trash2 } from 'lucide-react';
import { memo, type MouseEvent } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { mergeClassNames as cn } from '../../api/classNames';
import type { ChatThread } from '../../api/types';
import { requestNav } from '../../lib/nav';
import { openExternalLink } from '../../lib/externalLink';
import { MarkdownImage } from '../markdown/MarkdownImage';
import { Button } from '../ui/Button';
import { PROSE } from '../markdown/NoteMarkdown';
import { parseNavLinks, threadLabel, type BubblePosition } from './chatModel';

/** A link to a screen of the app, as the co-pilot names it in a reply. */
export function NavLinkChip({ path, label }: { path: string; label: string }) {
  return (
    <button
      type="button"
      data-nav-path={path}
      onClick={() => requestNav(path)}
      className="inline-flex items-center gap-1 rounded-full border border-line bg-bg-card px-2.5 py-1 text-xs text-text hover:border-accent hover:text-accent"
    >
      {label}
      <ArrowRight className="h-3 w-3" aria-hidden="true" />
    </button>
  );
}

const REMARK = [remarkGfm];
const MD_COMPONENTS: Components = {
  a: ({ href, children }) => (
    <a
      href={href}
      onClick={(e: MouseEvent<HTMLAnchorElement>) => {
        e.preventDefault();
        openExternalLink(href);
      }}
    >
      {children}
    </a>
  ),
  // A reply can be steered into naming an image whose address carries the user's data out.
  img: ({ src, alt }) => <MarkdownImage src={typeof src === 'string' ? src : undefined} alt={alt} />,
};

const CORNERS: Record<'user' | 'model', Record<BubblePosition, string>> = {
  model: {
    single: 'rounded-2xl rounded-bl-md',
    first: 'rounded-2xl rounded-bl-lg',
    middle: 'rounded-2xl rounded-tl-md rounded-bl-lg',
    last: 'rounded-2xl rounded-tl-md rounded-bl-md',
  },
  user: {
    single: 'rounded-2xl rounded-br-md',
    first: 'rounded-2xl rounded-br-lg',
    middle: 'rounded-2xl rounded-tr-md rounded-br-lg',
    last: 'rounded-2xl rounded-tr-md rounded-br-md',
  },
};

export interface ChatMessageBubbleProps {
  role: string;
  content: string;
  position: BubblePosition;
  streaming?: boolean;
  /** The answer was cut short by a failure: shown, marked as incomplete. */
  cut?: boolean;
}

/** One message: the user's as plain text on the right, the co-pilot's as Markdown with link chips. */
export const ChatMessageBubble = memo(function ChatMessageBubble({ role, content, position, streaming = false, cut = false }: ChatMessageBubbleProps) {
  if (role === 'user') {
    return (
      <div className="flex justify-end" data-role="user">
        <div
          className={cn(
            'max-w-[85%] whitespace-pre-wrap break-words bg-accent px-3 py-2 text-sm text-on-accent',
            CORNERS.user[position],
          )}
          dir="auto"
        >
          {content}
        </div>
      </div>
    );
  }
  const { text, links } = parseNavLinks(content);
  return (
    <div className="flex flex-col items-start gap-1.5" data-role="model" data-streaming={streaming || undefined}>
      {(text !== '' || streaming) && (
        <div className={cn('max-w-[85%] break-words border border-line bg-bg-card px-3 py-2 text-sm', CORNERS.model[position])}>
          <div
            className={cn(
              PROSE,
              'prose-p:my-1 prose-headings:my-1.5 prose-ul:my-1 prose-ol:my-1 prose-li:my-0 prose-pre:my-1.5 prose-blockquote:my-1',
              'prose-code:before:content-none prose-code:after:content-none',
            )}
            dir="auto"
          >
            <ReactMarkdown remarkPlugins={REMARK} components={MD_COMPONENTS}>
              {text}
            </ReactMarkdown>
          </div>
          {streaming && <span className="ml-0.5 inline-block h-3.5 w-1.5 animate-pulse bg-text-dim align-middle" aria-hidden="true" />}
        </div>
      )}
      {cut && (
        <p className="text-xs text-text-dim" data-testid="chat-cut">
          Cut short: this answer is incomplete and was not saved.
        </p>
      )}
      {links.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {links.map((l, i) => (
            <NavLinkChip key={`${l.path}-${i}`} path={l.path} label={l.label} />
          ))}
        </div>
      )}
    </div>
  );
});

export interface ChatThreadRowProps {
  thread: ChatThread;
  active: boolean;
  onSelect: () => void;
  onDelete: () => void;
}

export function ChatThreadRow({ thread, active, onSelect, onDelete }: ChatThreadRowProps) {
  return (
    <div
      className={cn(
        'group flex items-center gap-1 rounded-lg pl-2 text-sm',
        active ? 'bg-accent/15 text-text' : 'text-text-dim hover:bg-bg-card hover:text-text',
      )}
      data-thread-id={thread.id}
      data-active={active || undefined}
    >
      <button type="button" className="min-w-0 flex-1 truncate py-1.5 text-left" onClick={onSelect}>
        {threadLabel(thread)}
      </button>
      {/* Dim like the row's text until the pointer reaches it. */}
      <Button
        variant="danger"
        size="sm"
        iconOnly
        title="Delete conversation"
        className="text-text-dim opacity-0 hover:text-prio-p1 focus:opacity-100 group-hover:opacity-100"
        onClick={onDelete}
      >
        <Trash2 className="h-3.5 w-3.5" aria-hidden="true" />
      </Button>
    </div>
  );
}
