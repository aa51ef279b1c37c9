import { useState } from 'react';
import { Button, Modal } from '../../../components/ui';
import { DialogFooter } from '../../../components/ui/DialogFooter';
import { cleanFolderName } from '../notesModel';

export function FolderDialog({ parent, onCancel, onCreate }: { parent: string | null; onCancel: () => void; onCreate: (name: string) => void }) {
  const [name, setName] = useState('');
  const sub = parent !== null && parent !== '';
  const close = () => {
    setName('');
    onCancel();
  };
  const create = () => {
    if (cleanFolderName(name) === '') return;
    onCreate(name);
    setName('');
  };
  const segments = parent ? parent.split('/') : [];
  return (
    <Modal open={parent !== null} onOpenChange={(o) => !o && close()} title={sub ? 'New subfolder' : 'New folder'} className="w-[380px]">
      {sub && (
        <p className="mb-2 text-sm text-text-dim">
          Inside <span className="font-medium text-text">{segments[segments.length - 1]}</span>
        </p>
      )}
      <label className="block text-sm font-medium" htmlFor="note-folder-name">
        Folder name
      </label>
      <input
        dir="auto"
        id="note-folder-name"
        autoFocus
        value={name}
        placeholder={sub ? 'Subfolder name' : 'e.g. Work, Reading'}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && create()}
        className="mt-1 h-9 w-full rounded-lg bg-bg-card px-3 text-sm outline-none focus-visible:ring-2 focus-visible:ring-accent/50"
      />
      <p className="mt-2 text-xs text-text-faint">A blank note is created inside so the folder stays visible.</p>
      <DialogFooter>
        <Button variant="ghost" onClick={close}>
          Cancel
        </Button>
        <Button variant="primary" disabled={cleanFolderName(name) === ''} onClick={create}>
          Create
        </Button>
      </DialogFooter>
    </Modal>
  );
}
