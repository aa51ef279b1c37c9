// Text the user wrote takes its own direction: a Hebrew or Arabic title reads right to left among
// the English labels, with its digits where they belong, because the element showing it has
// dir="auto" (the engine lays it out from its first strong character).
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { localDay } from '../lib/dates';
import { project, task } from '../test/fixtures';
import { useToastStore } from '../stores/toastStore';
import { ChatMessageBubble } from './copilot/ChatParts';
import { Toaster } from './shell/Toaster';
import { TaskRow } from './tasks/TaskRow';
import { AutoGrowNotes } from './tasks/TaskParts';
import { TextInput } from './ui/TextInput';
import { ProjectCalendarView } from '../screens/project/ProjectCalendarView';

const HEBREW = 'שלום עולם — קנה חלב 2L';
const ARABIC = 'مرحبا بالعالم ١٢٣';
const noop = () => {};

/** The direction the element showing `text` lays it out in. */
const directionOf = (text: string) => screen.getByText(text).closest('[dir]')?.getAttribute('dir') ?? null;

afterEach(() => {
  cleanup();
  useToastStore.setState({ toasts: [] });
});

describe('user text takes its own direction', () => {
  it.each([
    ['a task title and its project', () => render(<TaskRow task={task('t', HEBREW)} project={project('p', ARABIC)} onToggleDone={noop} onClick={noop} />), [HEBREW, ARABIC]],
    ['the user message', () => render(<ChatMessageBubble role="user" content={HEBREW} position="single" />), [HEBREW]],
    ['the reply', () => render(<ChatMessageBubble role="model" content={ARABIC} position="single" />), [ARABIC]],
    [
      "a task in a project's calendar",
      () => render(<ProjectCalendarView tasks={[task('t', HEBREW, { scheduled_for_date: localDay() })]} project={project('p', 'Home')} onPick={noop} />),
      [HEBREW],
    ],
    [
      'a notification',
      () => {
        useToastStore.getState().push({ title: HEBREW, description: ARABIC });
        return render(<Toaster />);
      },
      [HEBREW, ARABIC],
    ],
  ])('%s', (_name, draw, texts) => {
    draw();
    for (const text of texts) expect(directionOf(text), text).toBe('auto');
  });

  it('typed text: titles and notes', () => {
    render(
      <>
        <TextInput aria-label="Title" defaultValue={HEBREW} />
        <AutoGrowNotes value={ARABIC} onChange={noop} />
      </>,
    );
    expect(screen.getByLabelText('Title').getAttribute('dir')).toBe('auto');
    expect(screen.getByLabelText('Notes').getAttribute('dir')).toBe('auto');
  });
});
