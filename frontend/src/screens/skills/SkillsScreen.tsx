import { Copy, Play, Plus, Trash2, Wand2, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../api/bridge';
import { createLogger } from '../../api/logger';
import type { Skill } from '../../api/types';
import { MarkdownEditor } from '../../components/markdown/MarkdownEditor';
import { Button } from '../../components/ui/Button';
import { ConfirmDialog } from '../../components/ui/ConfirmDialog';
import { Modal } from '../../components/ui/Dialog';
import { ReadFailed } from '../../components/ui/ReadFailed';
import { Toggle } from '../../components/ui/Toggle';
import { pushToast } from '../../stores/toastStore';
import { IconPicker } from './IconPicker';
import { promptPreview, skillIcon } from './skillIcons';
import { DialogFooter } from '../../components/ui/DialogFooter';
import { isolate } from '../../lib/bidi';

const log = createLogger('skills');

export interface SkillForm {
  name: string;
  icon: string;
  system_prompt: string;
  in_popover: boolean;
}

export const NEW_SKILL_FORM: SkillForm = { name: '', icon: 'Sparkles', system_prompt: '', in_popover: true };

export function formOf(skill: Skill): SkillForm {
  return { name: skill.name, icon: skill.icon, system_prompt: skill.system_prompt, in_popover: skill.in_popover === 1 };
}

/** Both the name and the prompt hold more than white space. */
export const canSave = (form: SkillForm) => form.name.trim() !== '' && form.system_prompt.trim() !== '';

/** The skills: reusable prompts, shown in the capture popover when pinned, runnable on any text. */
export function SkillsScreen() {
  const [skills, setSkills] = useState<Skill[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const [editing, setEditing] = useState<{ id: string | null; form: SkillForm } | null>(null);
  const [deleting, setDeleting] = useState<Skill | null>(null);
  const [running, setRunning] = useState<Skill | null>(null);

  const load = useCallback(() => {
    api.listSkills().then(
      (list) => {
        setSkills(list);
        setLoaded(true);
        setReadFailure(null);
      },
      (e) => {
        log.warn('list skills failed', e);
        setReadFailure(errorMessage(e));
      },
    );
  }, []);
  useEffect(load, [load]);

  const togglePopover = (skill: Skill) => {
    api
      .updateSkill(skill.id, { in_popover: skill.in_popover === 0 })
      .catch((e) => log.warn('toggle popover failed', e))
      .finally(load);
  };
  const remove = (skill: Skill) => {
    api
      .deleteSkill(skill.id)
      .catch((e) => pushToast('Delete failed', errorMessage(e)))
      .finally(load);
  };

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-5 px-6 py-6" data-screen="skills">
      <header className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <div className="text-xs font-medium uppercase tracking-wide text-text-faint">AI Skills</div>
          <h1 className="text-2xl font-semibold tracking-tight">Custom skills</h1>
          <p className="mt-1 text-sm text-text-dim">
            Reusable prompts you can run on captured text. Toggle a skill into the capture popover for one-click use.
          </p>
        </div>
        <Button variant="primary" onClick={() => setEditing({ id: null, form: { ...NEW_SKILL_FORM } })}>
          <Plus className="h-4 w-4" aria-hidden="true" />
          New skill
        </Button>
      </header>

      {readFailure !== null ? (
        <ReadFailed what="The skills" message={readFailure} onRetry={load} />
      ) : !loaded ? null : skills.length === 0 ? (
        <p className="text-sm text-text-faint">No skills yet.</p>
      ) : (
        <ul className="flex flex-col gap-2" aria-label="Skills">
          {skills.map((skill) => {
            const Glyph = skillIcon(skill.icon);
            return (
              <li
                key={skill.id}
                data-testid="skill-row"
                data-name={skill.name}
                className="flex items-center gap-3 rounded-xl border border-line bg-bg-soft p-3"
              >
                <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-accent/15 text-accent">
                  <Glyph className="h-4 w-4" aria-hidden="true" />
                </div>
                <div className="min-w-0 flex-1">
                  <button
                    type="button"
                    className="truncate text-start text-sm font-medium text-text hover:text-accent hover:underline"
                    dir="auto"
                    onClick={() => setEditing({ id: skill.id, form: formOf(skill) })}
                  >
                    {skill.name}
                  </button>
                  <p className="truncate text-xs text-text-faint" dir="auto">{promptPreview(skill.system_prompt)}</p>
                </div>
                <Button size="sm" variant="ghost" aria-label="Run skill" title="Run on a text" onClick={() => setRunning(skill)}>
                  <Play className="h-3.5 w-3.5" aria-hidden="true" />
                  Run
                </Button>
                <label className="flex shrink-0 items-center gap-2 text-xs text-text-dim">
                  In popover
                  <Toggle checked={skill.in_popover === 1} onCheckedChange={() => togglePopover(skill)} ariaLabel="Show in popover" />
                </label>
                <Button size="sm" variant="danger" iconOnly aria-label="Delete" onClick={() => setDeleting(skill)}>
                  <Trash2 className="h-3.5 w-3.5" aria-hidden="true" />
                </Button>
              </li>
            );
          })}
        </ul>
      )}

      {editing && (
        <SkillEditorDialog
          id={editing.id}
          initial={editing.form}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            load();
          }}
        />
      )}
      {running && <RunSkillDialog skill={running} onClose={() => setRunning(null)} />}
      <ConfirmDialog
        open={deleting !== null}
        onCancel={() => setDeleting(null)}
        title="Delete this skill?"
        description={deleting ? `"${isolate(deleting.name)}" will be removed from your skills and the capture popover.` : ''}
        onConfirm={() => {
          if (deleting) remove(deleting);
          setDeleting(null);
        }}
      />
    </div>
  );
}

/** Creates or edits a skill. A failed save keeps the dialog and what was typed, with the reason. */
export function SkillEditorDialog({
  id,
  initial,
  onClose,
  onSaved,
}: {
  id: string | null;
  initial: SkillForm;
  onClose: () => void;
  onSaved: () => void;
}) {
  const [form, setForm] = useState<SkillForm>(initial);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const nameRef = useRef<HTMLInputElement>(null);
  const set = <K extends keyof SkillForm>(key: K, value: SkillForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const save = async () => {
    if (!canSave(form) || saving) return;
    setSaving(true);
    setError(null);
    try {
      if (id === null) await api.createSkill(form);
      else await api.updateSkill(id, form);
      onSaved();
    } catch (e) {
      log.warn('save skill failed', e);
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open
      onOpenChange={(open) => !open && onClose()}
      title={id === null ? 'New skill' : 'Edit skill'}
      className="flex h-[640px] max-h-[88vh] w-[720px] flex-col"
      onOpenAutoFocus={(e) => {
        e.preventDefault();
        nameRef.current?.focus();
      }}
    >
      <button type="button" aria-label="Close" onClick={onClose} className="absolute right-4 top-4 rounded-md p-1 text-text-dim hover:bg-bg-card hover:text-text">
        <X className="h-4 w-4" aria-hidden="true" />
      </button>
      <div className="flex gap-3">
        <label className="flex w-20 shrink-0 flex-col gap-1 text-xs font-medium text-text-dim">
          Icon
          <IconPicker value={form.icon} onChange={(icon) => set('icon', icon)} />
        </label>
        <label className="flex min-w-0 flex-1 flex-col gap-1 text-xs font-medium text-text-dim">
          Name
          <input
            dir="auto"
            ref={nameRef}
            value={form.name}
            onChange={(e) => set('name', e.target.value)}
            placeholder="e.g. Summarize"
            className="h-11 rounded-lg border border-line bg-bg-card px-3 text-sm text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
          />
        </label>
      </div>
      <div className="mt-4 flex min-h-0 flex-1 flex-col gap-1">
        <span className="text-xs font-medium text-text-dim">System prompt (markdown)</span>
        <div className="min-h-[240px] flex-1 overflow-hidden rounded-lg border border-line bg-bg-card">
          <MarkdownEditor
            value={form.system_prompt}
            onChange={(v) => set('system_prompt', v)}
            ariaLabel="System prompt"
            className="h-full min-h-0 overflow-hidden"
          />
        </div>
        <p className="text-xs text-text-faint">
          Describe what the AI should do with the captured text. Be explicit about output format.
        </p>
      </div>
      <label className="mt-3 flex items-center gap-2 text-sm text-text">
        <Toggle checked={form.in_popover} onCheckedChange={(v) => set('in_popover', v)} ariaLabel="Show in capture popover" />
        Show in capture popover
      </label>
      {error !== null && (
        <p role="alert" className="mt-3 rounded-lg bg-prio-p1/10 px-3 py-2 text-sm text-prio-p1">
          Save failed: {error}
        </p>
      )}
      <DialogFooter>
        <Button variant="ghost" onClick={onClose}>
          Cancel
        </Button>
        <Button variant="primary" disabled={!canSave(form) || saving} onClick={() => void save()}>
          <Wand2 className="h-4 w-4" aria-hidden="true" />
          Save skill
        </Button>
      </DialogFooter>
    </Modal>
  );
}

/** Runs a skill on a text the user gives and shows the model's answer, ready to copy. */
export function RunSkillDialog({ skill, onClose }: { skill: Skill; onClose: () => void }) {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [answer, setAnswer] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const Glyph = skillIcon(skill.icon);

  const run = async () => {
    if (busy || text.trim() === '') return;
    setBusy(true);
    setError(null);
    try {
      setAnswer(await api.runSkill(skill.id, text));
    } catch (e) {
      setAnswer(null);
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  const copy = () => {
    if (answer === null) return;
    navigator.clipboard?.writeText(answer).then(
      () => pushToast('Copied'),
      () => pushToast('Copy failed'),
    );
  };

  return (
    <Modal open onOpenChange={(open) => !open && onClose()} title={`Run ${skill.name}`} hideTitle className="flex max-h-[88vh] w-[640px] flex-col">
      <div className="mb-3 flex items-center gap-2 text-base font-semibold">
        <Glyph className="h-4 w-4 text-accent" aria-hidden="true" />
        Run {skill.name}
      </div>
      <textarea
        dir="auto"
        autoFocus
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            void run();
          }
        }}
        placeholder="Paste the text to run the skill on… (Ctrl+Enter runs it)"
        aria-label="Text for the skill"
        className="h-36 w-full resize-none rounded-lg border border-line bg-bg-card p-3 text-sm text-text outline-none placeholder:text-text-faint focus:ring-2 focus:ring-accent/50"
      />
      {error !== null && (
        <p role="alert" className="mt-3 rounded-lg bg-prio-p1/10 px-3 py-2 text-sm text-prio-p1">
          Run failed: {error}
        </p>
      )}
      {answer !== null && (
        <section aria-label="Result" className="mt-3 flex min-h-0 flex-col gap-1">
          <div className="flex items-center justify-between text-xs font-medium text-text-dim">
            Result
            <Button size="sm" variant="ghost" onClick={copy}>
              <Copy className="h-3.5 w-3.5" aria-hidden="true" />
              Copy
            </Button>
          </div>
          <div data-testid="skill-result" className="max-h-72 overflow-y-auto whitespace-pre-wrap rounded-lg bg-bg-card p-3 text-sm text-text">
            {answer}
          </div>
        </section>
      )}
      <DialogFooter>
        <Button variant="ghost" onClick={onClose}>
          Close
        </Button>
        <Button variant="primary" disabled={busy || text.trim() === ''} onClick={() => void run()}>
          <Play className="h-4 w-4" aria-hidden="true" />
          {busy ? 'Running…' : 'Run'}
        </Button>
      </DialogFooter>
    </Modal>
  );
}
