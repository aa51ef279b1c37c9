import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { useRef, type ReactNode } from 'react';

export type MenuEntry = { label: string; onSelect: () => void; checked?: boolean } | 'separator';

const CONTENT = 'z-50 min-w-[180px] rounded-xl border border-line bg-bg-soft p-1 text-sm text-text shadow-xl animate-fade-in';
const ITEM = 'flex cursor-pointer select-none items-center gap-2 rounded-lg px-2 py-1.5 outline-none data-[highlighted]:bg-bg-card';

export interface NoteMenuProps {
  trigger: ReactNode;
  entries: readonly MenuEntry[];
  align?: 'start' | 'end';
  /** The entries move the focus themselves (to a new note's title): a choice leaves it there. */
  focusMoves?: boolean;
}

/** A button that opens a short list of commands. */
export function NoteMenu({ trigger, entries, align = 'start', focusMoves = false }: NoteMenuProps) {
  const chosen = useRef(false);
  return (
    <DropdownMenu.Root onOpenChange={(open) => open && (chosen.current = false)}>
      <DropdownMenu.Trigger asChild>{trigger}</DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align={align}
          sideOffset={4}
          className={CONTENT}
          onCloseAutoFocus={(e) => {
            if (focusMoves && chosen.current) e.preventDefault();
          }}
        >
          {entries.map((e, i) =>
            e === 'separator' ? (
              <DropdownMenu.Separator key={i} className="my-1 h-px bg-line" />
            ) : (
              <DropdownMenu.Item
                key={i}
                className={ITEM}
                onSelect={() => {
                  chosen.current = true;
                  e.onSelect();
                }}
              >
                {e.checked !== undefined && <span className="w-3 text-accent">{e.checked ? '✓' : ''}</span>}
                {e.label}
              </DropdownMenu.Item>
            ),
          )}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
