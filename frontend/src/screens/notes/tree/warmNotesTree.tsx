import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { NoteSummary } from '../../../api/types';
import { NotesTree } from './NotesTree';

const WARM_NOTES: NoteSummary[] = [
  { id: 'warm-1', project_id: null, title: 'Pinned', preview: '', created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-02T00:00:00Z', pinned: 1 },
  { id: 'warm-2', project_id: null, title: 'Note', preview: '', created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z', pinned: 0 },
];
const ignoreWarm = () => undefined;

/**
 * Draws a small tree where nobody sees it, lays it out and drops it, once, while the page is idle:
 * the first visit of the notes then runs the tree's code warm and finds its rows' styles known.
 */
export function warmNotesTree(): void {
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.style.cssText = 'position:fixed;left:-10000px;top:0;width:256px;height:320px;visibility:hidden;contain:strict;pointer-events:none';
  document.body.appendChild(host);
  const root = createRoot(host);
  try {
    flushSync(() =>
      root.render(
        <NotesTree
          notes={WARM_NOTES}
          loaded
          matches={null}
          search=""
          onSearch={ignoreWarm}
          selectedId="warm-1"
          onSelect={ignoreWarm}
          tags={[['warm', 2]]}
          activeTag={null}
          onTag={ignoreWarm}
          global
          projectsById={{}}
          thumbnails={new Map()}
          onTogglePin={ignoreWarm}
          onNewNote={ignoreWarm}
          onNewFromTemplate={ignoreWarm}
          onNewInFolder={ignoreWarm}
        />,
      ),
    );
    void host.offsetHeight;
  } finally {
    root.unmount();
    host.remove();
  }
}
