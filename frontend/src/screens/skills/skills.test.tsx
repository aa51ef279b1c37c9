import { EditorView } from '@codemirror/view';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { Skill } from '../../api/types';
import { PrioritizationReviewDialog, planCards } from '../../components/tasks/PrioritizationReviewDialog';
import { answerCommands, callsOf } from '../../test/commands';
import { project, task } from '../../test/fixtures';
import { matchingIcons, promptPreview, skillIcon } from './skillIcons';
import { SkillsScreen } from './SkillsScreen';
import { bridgeTest } from '../../test/bridgeTest';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const skill = (id: string, extra: Partial<Skill> = {}): Skill => ({
  id,
  name: id,
  icon: 'Sparkles',
  system_prompt: 'Summarise   the\ntext',
  in_popover: 0,
  position: 0,
  created_at: '2026-03-09T10:00:00+00:00',
  ...extra,
});

describe('skill icons', () => {
  it('falls back to the wand for unknown names and finds icons by part of the name', () => {
    expect(skillIcon('✨')).toBe(skillIcon('Wand2'));
    expect(skillIcon('')).toBe(skillIcon('Wand2'));
    expect(matchingIcons('book')).toEqual(['BookOpen', 'BookMarked']);
  });

  it('previews the prompt on one line, always with an ellipsis', () => {
    expect(promptPreview('Summarise   the\ntext')).toBe('Summarise the text…');
    expect(promptPreview('x'.repeat(150))).toBe(`${'x'.repeat(100)}…`);
  });
});

const bridge = bridgeTest();

describe('skills screen', () => {
  it('creates a skill with the typed name and prompt and keeps the editor open when the save fails', async () => {
    let fail = true;
    answerCommands(bridge(), {
      list_skills: [],
      create_skill: () => (fail ? new Error('disk full') : skill('new')),
    });
    render(<SkillsScreen />);
    await screen.findByText('No skills yet.');
    await userEvent.click(screen.getByRole('button', { name: /New skill/ }));
    const save = screen.getByRole('button', { name: /Save skill/ });
    await userEvent.type(screen.getByPlaceholderText('e.g. Summarize'), '   ');
    expect((save as HTMLButtonElement).disabled).toBe(true);
    await userEvent.type(screen.getByPlaceholderText('e.g. Summarize'), 'Tidy');
    // The prompt is written in the notes' Markdown editor.
    const prompt = () => EditorView.findFromDOM(screen.getByLabelText('System prompt'))!;
    act(() => prompt().dispatch({ changes: { from: 0, insert: 'Fix the grammar.' } }));
    await userEvent.click(save);
    expect((await screen.findByRole('alert')).textContent).toMatch(/^Save failed: .*disk full/);
    expect(prompt().state.doc.toString()).toBe('Fix the grammar.');
    fail = false;
    await userEvent.click(save);
    await waitFor(() => expect(screen.queryByLabelText('System prompt')).toBeNull());
    expect(callsOf(bridge(), 'create_skill').at(-1)).toEqual({
      input: { name: '   Tidy', icon: 'Sparkles', system_prompt: 'Fix the grammar.', in_popover: true },
    });
  });

  it('toggles the popover flag, and deletes only after confirming', async () => {
    answerCommands(bridge(), { list_skills: [skill('a', { in_popover: 1 })] });
    render(<SkillsScreen />);
    const row = await screen.findByTestId('skill-row');
    await userEvent.click(within(row).getByRole('switch', { name: 'Show in popover' }));
    await waitFor(() => expect(callsOf(bridge(), 'update_skill')).toEqual([{ id: 'a', patch: { in_popover: false } }]));
    await userEvent.click(within(row).getByRole('button', { name: 'Delete' }));
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(callsOf(bridge(), 'delete_skill')).toHaveLength(0);
    await userEvent.click(within(row).getByRole('button', { name: 'Delete' }));
    await userEvent.click(within(screen.getByTestId('confirm-dialog')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(callsOf(bridge(), 'delete_skill')).toEqual([{ id: 'a' }]));
  });

  it('runs a skill on a text and shows the answer', async () => {
    answerCommands(bridge(), { list_skills: [skill('a', { name: 'Tidy' })], run_skill: 'Tidied.' });
    render(<SkillsScreen />);
    await userEvent.click(await screen.findByRole('button', { name: 'Run skill' }));
    await userEvent.type(screen.getByLabelText('Text for the skill'), 'teh text');
    await userEvent.click(screen.getByRole('button', { name: /^Run$/ }));
    expect((await screen.findByTestId('skill-result')).textContent).toBe('Tidied.');
    expect(callsOf(bridge(), 'run_skill')).toEqual([{ id: 'a', text: 'teh text' }]);
  });
});

describe('plan review', () => {
  const result = {
    summary: 'Deep work first.',
    items: [
      { task_id: 'b', priority: 1, position: 1, time_slot: '09:00-10:00', reason: 'Due today' },
      { task_id: 'gone', priority: 2, position: 2, time_slot: null, reason: null },
      { task_id: 'a', priority: 3, position: 3, time_slot: null, reason: null },
    ],
  };

  it('numbers the cards by position and keeps a missing task’s number', () => {
    const cards = planCards({ ...result, items: [...result.items].reverse() }, { a: task('a'), b: task('b') });
    expect(cards.map((c) => [c.number, c.task.id])).toEqual([
      [1, 'b'],
      [3, 'a'],
    ]);
  });

  it('applies every item, those not shown too', async () => {
    const onApply = vi.fn(async () => {});
    render(
      <PrioritizationReviewDialog
        result={result}
        tasksById={{ a: task('a', 'Write'), b: task('b', 'Ship', { project_id: 'p' }) }}
        projectsById={{ p: project('p', 'Work') }}
        onCancel={() => {}}
        onApply={onApply}
      />,
    );
    expect(screen.getAllByTestId('plan-card').map((c) => c.textContent)).toEqual([
      expect.stringContaining('Ship'),
      expect.stringContaining('Write'),
    ]);
    expect(screen.getByText('Deep work first.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: /Apply plan/ }));
    expect(onApply).toHaveBeenCalledTimes(1);
  });
});
