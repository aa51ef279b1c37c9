import { PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { Button } from '../../../components/ui';
import { readSidebarCollapsed, writeSidebarCollapsed } from '../noteMeta';

/** The sidebar's frame: the tree (given the collapse button), or a narrow strip that opens it again. */
export function NotesSidebarFrame({ children }: { children: (collapseButton: ReactNode) => ReactNode }) {
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);
  const set = (value: boolean) => {
    setCollapsed(value);
    writeSidebarCollapsed(value);
  };
  if (collapsed)
    return (
      <aside aria-label="Notes list" className="flex w-9 shrink-0 flex-col items-center border-r border-line py-2">
        <Button variant="ghost" size="sm" iconOnly title="Expand sidebar" onClick={() => set(false)}>
          <PanelLeftOpen className="h-4 w-4" />
        </Button>
      </aside>
    );
  const collapseButton = (
    <Button variant="ghost" size="sm" iconOnly title="Collapse sidebar" onClick={() => set(true)}>
      <PanelLeftClose className="h-4 w-4" />
    </Button>
  );
  return (
    // On a narrow page (large text) the list leaves the editor most of the room.
    <aside aria-label="Notes list" className="flex w-64 max-w-[40%] shrink-0 flex-col border-r border-line p-2" data-testid="notes-sidebar">
      {children(collapseButton)}
    </aside>
  );
}
