import { useState } from 'react';
import { errorMessage } from '../../api/bridge';
import type { ProposedAction } from '../../api/types';
import { useChatStore } from '../../stores/chatStore';
import { pushToast } from '../../stores/toastStore';
import { Button } from '../ui/Button';
import { ColorDot } from '../ui/ColorDot';
import { actionPreviewText, asPreview, PRIORITY_LABELS } from './chatModel';

const str = (v: unknown) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const isSet = (v: unknown) => v !== null && v !== undefined && v !== '';

/** One action the co-pilot proposes, with Apply and Reject (and Edit for a new task's title). */
export function ProposedActionCard({ proposal }: { proposal: ProposedAction }) {
  const apply = useChatStore((s) => s.apply);
  const reject = useChatStore((s) => s.reject);
  const setEdit = useChatStore((s) => s.setEdit);
  const edited = useChatStore((s) => s.edits[proposal.local_id]);
  const [editing, setEditing] = useState(false);
  const [working, setWorking] = useState(false);
  const p = asPreview(proposal.preview);

  const run = (what: 'apply' | 'reject') => {
    setWorking(true);
    const action = what === 'apply' ? apply(proposal.local_id) : reject(proposal.local_id);
    action.catch((e: unknown) => {
      setWorking(false);
      pushToast(what === 'apply' ? 'Apply failed' : 'Reject failed', errorMessage(e));
    });
  };

  const buttons = (
    <div className="mt-2 flex gap-1.5">
      <Button size="sm" variant="primary" disabled={working} onClick={() => run('apply')}>
        Apply
      </Button>
      <Button size="sm" variant="ghost" disabled={working} onClick={() => run('reject')}>
        Reject
      </Button>
      {proposal.action_type === 'create_task' && (
        <Button size="sm" variant="ghost" disabled={working} onClick={() => setEditing((on) => !on)}>
          {editing ? 'Done' : 'Edit'}
        </Button>
      )}
    </div>
  );

  if (proposal.action_type === 'create_task') {
    const title = edited ?? str(p.title);
    const priority = typeof p.priority === 'number' ? PRIORITY_LABELS[p.priority] ?? `P${p.priority}` : null;
    return (
      <div className="rounded-xl border border-line bg-bg-card p-3 text-sm" data-testid="proposal-card" data-action-type="create_task">
        <div className="flex items-center gap-1.5 text-xs text-text-dim">
          {isSet(p.project_color) && <ColorDot color={str(p.project_color)} size={8} />}
          <span className="min-w-0 flex-1 truncate" dir="auto">{str(p.project_name)}</span>
          <span className="font-mono text-text-faint">create_task</span>
        </div>
        {editing ? (
          <input
            dir="auto"
            aria-label="Task title"
            className="mt-1.5 h-8 w-full rounded-lg bg-bg-soft px-2 text-sm text-text outline-none focus:ring-2 focus:ring-accent/50"
            value={title}
            autoFocus
            onChange={(e) => setEdit(proposal.local_id, e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') setEditing(false);
            }}
          />
        ) : (
          <div className="mt-1 font-medium text-text" data-testid="proposal-title">
            {title}
          </div>
        )}
        <div className="mt-1 flex flex-wrap gap-x-2 text-xs text-text-dim">
          {priority && <span>{priority}</span>}
          {isSet(p.estimated_minutes) && <span>{str(p.estimated_minutes)}m</span>}
          {isSet(p.scheduled_for_date) && <span>{str(p.scheduled_for_date)}</span>}
          {isSet(p.deadline_at) && <span className="text-warn">due {str(p.deadline_at)}</span>}
          {p.has_recurring === true && <span className="text-accent">recurring</span>}
        </div>
        {buttons}
      </div>
    );
  }

  const text = actionPreviewText(proposal.action_type, proposal.preview);
  return (
    <div className="rounded-xl border border-line bg-bg-card p-3 text-sm" data-testid="proposal-card" data-action-type={proposal.action_type}>
      <div className="font-mono text-xs text-text-faint">{proposal.action_type}</div>
      {text !== null ? (
        <div className="mt-1 text-text">{text}</div>
      ) : (
        <pre className="mt-1 max-h-40 overflow-auto rounded-lg bg-bg-soft p-2 font-mono text-xs text-text-dim">
          {JSON.stringify(proposal.preview, null, 2)}
        </pre>
      )}
      {buttons}
    </div>
  );
}
