import { textPieces } from '../../lib/bidi';

/**
 * User text that must read as it is stored (the vault's names, addresses and secrets): it takes
 * its own direction, isolated from what stands beside it, and each bidi control in it is shown as
 * a mark with its code point instead of reordering the letters after it.
 */
export function StoredText({ text, className }: { text: string; className?: string }) {
  return (
    <span dir="auto" className={className}>
      {textPieces(text).map((p, i) =>
        p.kind === 'text' ? (
          p.text
        ) : (
          // Its own left-to-right unit, passed over when the text's direction is found.
          <span
            key={i}
            dir="ltr"
            data-control={p.code}
            title={`Hidden direction character ${p.code}`}
            className="mx-px rounded-sm border border-warn/60 px-0.5 font-mono text-[0.85em] text-warn"
          >
            {p.code}
          </span>
        ),
      )}
    </span>
  );
}
