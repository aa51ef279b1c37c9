import type { FakeBridge } from './fakeBridge';

type Answer = ((args: Record<string, unknown>) => unknown) | object | string | number | boolean | null;

/**
 * Answers the fake bridge's invoke by command name; an Error answer (or a thrown one)
 * rejects with its message as the back end's error record. Unlisted commands answer null.
 */
export function answerCommands(bridge: FakeBridge, answers: Record<string, Answer>): void {
  bridge.invoke.mockImplementation(async (cmd, args) => {
    const answer = answers[cmd];
    const value = typeof answer === 'function' ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
    if (value instanceof Error) throw { kind: 'bad_input', message: value.message };
    return value === undefined ? null : value;
  });
}

/** The argument objects sent for one command, in call order. */
export function callsOf(bridge: FakeBridge, cmd: string): Record<string, unknown>[] {
  return bridge.invoke.mock.calls.filter(([c]) => c === cmd).map(([, args]) => args);
}

export function commandNames(bridge: FakeBridge): string[] {
  return bridge.invoke.mock.calls.map(([c]) => c);
}
