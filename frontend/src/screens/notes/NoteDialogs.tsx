import { parseISO } from 'date-fns';
import { ListChecks, Sparkles } from 'lucide-react';
import { useEffect, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import type { ExtractedAction, NoteVersion } from '../../api/types';
import { Button, Modal } from '../../components/ui';
import { pushToast } from '../../stores/toastStore';
import { NoteMarkdown, PROSE } from '../../components/markdown/NoteMarkdown';
import { DialogFooter } from '../../components/ui/DialogFooter';
import { shortDayYearTime } from '../../lib/localDates';

const VERSION_PREVIEW = 500;

export function VersionDialog({
  versions,
  onRestore,
  onClose,
}: {
  versions: NoteVersion[] | null;
  onRestore: (v: NoteVersion) => void;
  onClose: () => void;
}) {
  return (
    <Modal open={versions !== null} onOpenChange={(o) => !o && onClose()} title="Version history" className="flex max-h-[80vh] w-[640px] flex-col">
      <div className="min-h-0 flex-1 space-y-3 overflow-y-auto" data-testid="version-list">
        {versions?.length === 0 && <p className="text-sm text-text-faint">No previous versions.</p>}
        {versions?.map((v) => (
          <div key={v.id} className="rounded-lg border border-line bg-bg p-3" data-testid="version">
            <div className="flex items-center gap-2">
              <span className="flex-1 text-xs text-text-faint">{shortDayYearTime(parseISO(v.created_at))}</span>
              <Button size="sm" variant="secondary" onClick={() => onRestore(v)}>
                Restore
              </Button>
            </div>
            {v.title !== '' && <p className="mt-1 text-sm font-medium">{v.title}</p>}
            <pre className="mt-1 whitespace-pre-wrap break-words font-sans text-xs text-text-dim">
              {v.content.length > VERSION_PREVIEW ? `${v.content.slice(0, VERSION_PREVIEW)}...` : v.content}
            </pre>
          </div>
        ))}
      </div>
      <DialogFooter>
        <Button variant="ghost" onClick={onClose}>
          Close
        </Button>
      </DialogFooter>
    </Modal>
  );
}

async function copyToClipboard(text: string, done: string) {
  try {
    await navigator.clipboard.writeText(text);
    pushToast(done);
  } catch {
    pushToast('Copy failed');
  }
}

/** The model's summary of the stored note; it can be copied or put at the end of the note. */
export function SummaryDialog({ noteId, onInsert, onClose }: { noteId: string | null; onInsert: (text: string) => void; onClose: () => void }) {
  const [state, setState] = useState<{ pending: boolean; text: string }>({ pending: true, text: '' });
  useEffect(() => {
    if (!noteId) return;
    let live = true;
    setState({ pending: true, text: '' });
    api.aiSummarizeNote(noteId).then(
      (text) => live && setState({ pending: false, text: typeof text === 'string' ? text : '' }),
      (e) => live && setState({ pending: false, text: `Error: ${errorMessage(e)}` }),
    );
    return () => {
      live = false;
    };
  }, [noteId]);
  const usable = !state.pending && state.text !== '';
  return (
    <Modal open={noteId !== null} onOpenChange={(o) => !o && onClose()} title="Summary" className="w-[560px]">
      <Sparkles className="absolute right-5 top-5 h-4 w-4 text-accent" aria-hidden="true" />
      <div className={`max-h-[50vh] overflow-y-auto ${PROSE}`} data-testid="summary-text">
        {state.pending ? <p>Summarizing…</p> : state.text === '' ? <p>No summary.</p> : <NoteMarkdown text={state.text} />}
      </div>
      <DialogFooter>
        <Button variant="ghost" disabled={!usable} onClick={() => void copyToClipboard(state.text, 'Summary copied')}>
          Copy
        </Button>
        <Button variant="secondary" disabled={!usable} onClick={() => onInsert(state.text)}>
          Insert at end
        </Button>
        <Button variant="ghost" onClick={onClose}>
          Close
        </Button>
      </DialogFooter>
    </Modal>
  );
}

/** Tasks the model found in the stored note, each to be kept or left out before they are made. */
export function ActionItemsDialog({
  noteId,
  onCreate,
  onClose,
}: {
  noteId: string | null;
  onCreate: (items: ExtractedAction[]) => Promise<void>;
  onClose: () => void;
}) {
  const [items, setItems] = useState<ExtractedAction[]>([]);
  const [checked, setChecked] = useState<boolean[]>([]);
  const [extracting, setExtracting] = useState(true);
  const [creating, setCreating] = useState(false);
  useEffect(() => {
    if (!noteId) return;
    let live = true;
    setItems([]);
    setChecked([]);
    setExtracting(true);
    api.aiExtractActionItems(noteId).then(
      (found) => {
        if (!live) return;
        const list = Array.isArray(found) ? found : [];
        setItems(list);
        setChecked(list.map(() => true));
        setExtracting(false);
      },
      (e) => {
        if (!live) return;
        setExtracting(false);
        pushToast(`Extraction failed: ${errorMessage(e)}`);
      },
    );
    return () => {
      live = false;
    };
  }, [noteId]);
  const n = checked.filter(Boolean).length;
  const create = async () => {
    setCreating(true);
    try {
      await onCreate(items.filter((_, i) => checked[i]));
    } finally {
      setCreating(false);
    }
  };
  return (
    <Modal open={noteId !== null} onOpenChange={(o) => !o && onClose()} title="Action items" className="w-[560px]">
      <ListChecks className="absolute right-5 top-5 h-4 w-4 text-accent" aria-hidden="true" />
      <div className="max-h-[50vh] space-y-1 overflow-y-auto" data-testid="action-items">
        {extracting && <p className="text-sm text-text-faint">Extracting…</p>}
        {!extracting && items.length === 0 && <p className="text-sm text-text-faint">No action items found.</p>}
        {items.map((item, i) => (
          <label key={i} className="flex items-start gap-2 rounded-lg p-2 hover:bg-bg-card">
            <input
              type="checkbox"
              className="mt-1"
              checked={checked[i] ?? false}
              onChange={(e) => setChecked((prev) => prev.map((c, j) => (j === i ? e.target.checked : c)))}
            />
            <span className="min-w-0 flex-1">
              <NoteMarkdown text={item.title} className="text-sm [&_p]:m-0" />
              <span className="block text-xs text-text-faint">{`P${item.priority ?? 3} · ~${item.estimated_minutes ?? 30}m`}</span>
            </span>
          </label>
        ))}
      </div>
      <DialogFooter>
        <Button variant="ghost" onClick={onClose}>
          Cancel
        </Button>
        <Button variant="primary" disabled={extracting || creating || n === 0} onClick={() => void create()}>
          {`Create ${n} ${n === 1 ? 'task' : 'tasks'}`}
        </Button>
      </DialogFooter>
    </Modal>
  );
}

export { copyToClipboard };
