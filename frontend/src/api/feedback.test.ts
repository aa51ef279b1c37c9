import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLogger, serializeLogData } from './logger';
import { ensureNotificationPermission, inQuietHours, notifyDesktop, resetNotificationPermissionForTests } from './notify';
import { installFakeBridge, removeBridge, flush, type FakeBridge } from '../test/fakeBridge';
import { answerCommands, callsOf } from '../test/commands';
import { useToastStore } from '../stores/toastStore';
import { useBurstStore } from '../stores/burstStore';
import { useSettingsStore } from '../stores/settingsStore';
import { playCompletionChime, prepareCompletionChime, stopCompletionChime } from '../stores/chime';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  removeBridge();
  localStorage.clear();
  vi.useRealTimers();
  useToastStore.setState({ toasts: [] });
});

describe('log data', () => {
  it('sends absent data as null and text unchanged, however long', () => {
    expect(serializeLogData(undefined)).toBeNull();
    const long = 'x'.repeat(2500);
    expect(serializeLogData(long)).toBe(long);
  });

  it('writes errors at any depth as name, message and stack', () => {
    const e = new TypeError('bad');
    expect(JSON.parse(serializeLogData(e)!)).toEqual({ name: 'TypeError', message: 'bad', stack: e.stack });
    expect(JSON.parse(serializeLogData({ id: 'a', e })!).e.message).toBe('bad');
  });

  it('cuts nested texts beyond 2000 characters and notes the full length', () => {
    const out = JSON.parse(serializeLogData({ body: 'y'.repeat(2500), n: 1, ok: true, list: [1] })!);
    expect(out.body).toBe(`${'y'.repeat(2000)}…(2500 chars)`);
    expect(out).toMatchObject({ n: 1, ok: true, list: [1] });
  });

  it('falls back to plain text for a circular structure', () => {
    const a: Record<string, unknown> = {};
    a.self = a;
    expect(serializeLogData(a)).toBe('[object Object]');
  });

  it('only warnings and errors reach the back end, one call each', async () => {
    const log = createLogger('timer');
    log.debug('d');
    log.info('i', { x: 1 });
    log.warn('w');
    log.error('e', { n: 2 });
    await flush();
    expect(callsOf(bridge, 'log_frontend')).toEqual([
      { scope: 'timer', level: 'warn', message: 'w', data: null },
      { scope: 'timer', level: 'error', message: 'e', data: '{"n":2}' },
    ]);
  });

  it('a failing log call is swallowed: nothing throws or goes unhandled, and the next call still goes out', async () => {
    const unhandled = vi.fn();
    // Node's own report of a rejection nobody handled (the page's types know no `process`).
    const node = (globalThis as unknown as { process: { on: (e: string, f: () => void) => void; off: (e: string, f: () => void) => void } }).process;
    node.on('unhandledRejection', unhandled);
    try {
      answerCommands(bridge, { log_frontend: new Error('down') });
      const log = createLogger('x');
      expect(() => log.error('e')).not.toThrow();
      await flush();
      // A rejection nobody handled is reported once the microtasks have run, before the next task.
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(unhandled).not.toHaveBeenCalled();
      log.warn('w');
      await flush();
      expect(callsOf(bridge, 'log_frontend')).toEqual([
        { scope: 'x', level: 'error', message: 'e', data: null },
        { scope: 'x', level: 'warn', message: 'w', data: null },
      ]);
    } finally {
      node.off('unhandledRejection', unhandled);
    }
  });
});

describe('quiet hours', () => {
  const at = (h: number, m: number) => new Date(2026, 2, 10, h, m);
  const quiet = (start: string, end: string, h: number, m: number) => {
    localStorage.setItem('quiet.start', start);
    localStorage.setItem('quiet.end', end);
    return inQuietHours(at(h, m));
  };

  it.each([
    ['22:00', '07:00', 23, 30, true],
    ['22:00', '07:00', 6, 59, true],
    ['22:00', '07:00', 7, 0, false],
    ['22:00', '07:00', 21, 59, false],
    ['09:00', '17:00', 9, 0, true],
    ['09:00', '17:00', 17, 0, false],
    ['09:00', '09:00', 9, 0, false],
    ['9:00', '17:00', 10, 0, false],
    ['', '17:00', 10, 0, false],
    ['25:00', '07:00', 23, 0, false],
  ])('%s–%s at %i:%i quiet=%s', (start, end, h, m, expected) => {
    expect(quiet(start, end, h, m)).toBe(expected);
  });

  it('unreadable storage is not quiet', () => {
    const broken = { getItem: () => { throw new Error('denied'); } } as unknown as Storage;
    expect(inQuietHours(at(23, 0), broken)).toBe(false);
  });

  it('a notification in quiet hours sends nothing; outside it sends title and body', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(at(23, 30));
    localStorage.setItem('quiet.start', '22:00');
    localStorage.setItem('quiet.end', '07:00');
    await notifyDesktop('Task completed', 'Write report');
    expect(callsOf(bridge, 'notify')).toEqual([]);

    vi.setSystemTime(at(12, 0));
    await notifyDesktop('Task completed');
    expect(callsOf(bridge, 'notify')).toEqual([{ title: 'Task completed', body: null }]);
  });

  it('a failed notify is logged, never thrown', async () => {
    answerCommands(bridge, { notify: new Error('no daemon') });
    await expect(notifyDesktop('t', 'b')).resolves.toBeUndefined();
    await flush();
    expect(callsOf(bridge, 'log_frontend')[0]).toMatchObject({ scope: 'notify', level: 'error', message: 'notify failed' });
  });
});

describe('notification permission', () => {
  afterEach(() => {
    resetNotificationPermissionForTests();
    vi.unstubAllGlobals();
  });

  it('asks the web view once, then only reads the answer', async () => {
    const requestPermission = vi.fn(async () => 'granted' as NotificationPermission);
    const fake = { permission: 'default' as NotificationPermission, requestPermission };
    vi.stubGlobal('Notification', fake);
    await expect(ensureNotificationPermission()).resolves.toBe(true);
    fake.permission = 'granted';
    await expect(ensureNotificationPermission()).resolves.toBe(true);
    expect(requestPermission).toHaveBeenCalledTimes(1);
  });

  it('already granted: no prompt', async () => {
    const requestPermission = vi.fn();
    vi.stubGlobal('Notification', { permission: 'granted', requestPermission });
    await expect(ensureNotificationPermission()).resolves.toBe(true);
    expect(requestPermission).not.toHaveBeenCalled();
  });

  it('no notification support: warns and answers false', async () => {
    vi.stubGlobal('Notification', undefined);
    await expect(ensureNotificationPermission()).resolves.toBe(false);
    await flush();
    expect(callsOf(bridge, 'log_frontend')[0]).toMatchObject({ level: 'warn', message: 'permission check failed' });
  });
});

describe('toasts and burst', () => {
  it('each toast leaves five seconds after it was pushed; dismiss removes at once', () => {
    vi.useFakeTimers();
    const { push, dismiss } = useToastStore.getState();
    push({ title: 'a' });
    vi.advanceTimersByTime(1000);
    push({ title: 'b' });
    vi.advanceTimersByTime(1000);
    push({ title: 'c', description: 'd' });
    expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['a', 'b', 'c']);
    dismiss(useToastStore.getState().toasts[1].id);
    expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['a', 'c']);
    vi.advanceTimersByTime(3000);
    expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['c']);
    vi.advanceTimersByTime(2000);
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  it('ids are distinct base-36 texts', () => {
    const { push } = useToastStore.getState();
    push({ title: 'a' });
    push({ title: 'b' });
    const [a, b] = useToastStore.getState().toasts.map((t) => t.id);
    expect(a).toMatch(/^[0-9a-z]+$/);
    expect(a).not.toBe(b);
  });

  it('a burst shows for 600 ms', () => {
    vi.useFakeTimers();
    useBurstStore.getState().burst();
    expect(useBurstStore.getState().visible).toBe(true);
    vi.advanceTimersByTime(599);
    expect(useBurstStore.getState().visible).toBe(true);
    vi.advanceTimersByTime(1);
    expect(useBurstStore.getState().visible).toBe(false);
  });
});

describe('completion chime', () => {
  const param = () => ({
    value: 1,
    setValueAtTime: vi.fn(),
    linearRampToValueAtTime: vi.fn(),
    exponentialRampToValueAtTime: vi.fn(),
    cancelScheduledValues: vi.fn(),
  });
  type Gain = { gain: ReturnType<typeof param>; connect: ReturnType<typeof vi.fn>; disconnect: ReturnType<typeof vi.fn> };
  const contexts: FakeAudioContext[] = [];
  class FakeAudioContext {
    currentTime = 0;
    destination = {};
    state: AudioContextState = 'running';
    close = vi.fn(async () => {
      this.state = 'closed';
    });
    suspend = vi.fn(async () => {
      this.state = 'suspended';
    });
    resume = vi.fn(async () => {
      this.state = 'running';
    });
    oscillators = 0;
    /** The chimes' own gains, connected to the output. */
    masters: Gain[] = [];
    constructor() {
      contexts.push(this);
    }
    createGain() {
      const node: Gain = {
        gain: param(),
        connect: vi.fn((to: unknown) => {
          if (to === this.destination) this.masters.push(node);
        }),
        disconnect: vi.fn(),
      };
      return node;
    }
    createOscillator() {
      this.oscillators += 1;
      return { type: '', frequency: param(), connect: vi.fn(), start: vi.fn(), stop: vi.fn() };
    }
  }

  beforeEach(() => {
    contexts.length = 0;
    vi.stubGlobal('AudioContext', FakeAudioContext);
    vi.useFakeTimers();
  });
  afterEach(() => {
    stopCompletionChime();
    vi.unstubAllGlobals();
    useSettingsStore.setState({ values: {} });
  });

  it('plays three notes unless switched off, then suspends its audio', () => {
    useSettingsStore.setState({ values: { 'sound.completion': 'false' } });
    playCompletionChime();
    prepareCompletionChime();
    expect(contexts).toHaveLength(0);
    useSettingsStore.setState({ values: {} });
    playCompletionChime();
    expect(contexts).toHaveLength(1);
    expect(contexts[0].oscillators).toBe(3);
    vi.advanceTimersByTime(899);
    expect(contexts[0].suspend).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(contexts[0].masters[0].disconnect).toHaveBeenCalled();
    expect(contexts[0].suspend).toHaveBeenCalled();
    expect(contexts[0].close).not.toHaveBeenCalled();
  });

  it('makes its audio ahead of the first chime and keeps one for every chime', async () => {
    prepareCompletionChime();
    expect(contexts).toHaveLength(1);
    await vi.waitFor(() => expect(contexts[0].state).toBe('suspended'));
    playCompletionChime();
    expect(contexts[0].resume).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(900);
    await vi.waitFor(() => expect(contexts[0].state).toBe('suspended'));
    playCompletionChime();
    expect(contexts).toHaveLength(1);
    expect(contexts[0].resume).toHaveBeenCalledTimes(2);
    expect(contexts[0].oscillators).toBe(6);
  });

  it('a second chime fades out the first, and the audio rests only once both have ended', () => {
    playCompletionChime();
    playCompletionChime();
    const [first, second] = contexts[0].masters;
    expect(first.gain.exponentialRampToValueAtTime).toHaveBeenCalled();
    vi.advanceTimersByTime(100);
    expect(first.disconnect).toHaveBeenCalled();
    expect(second.disconnect).not.toHaveBeenCalled();
    expect(contexts[0].suspend).not.toHaveBeenCalled();
    vi.advanceTimersByTime(800);
    expect(second.disconnect).toHaveBeenCalled();
    expect(contexts[0].suspend).toHaveBeenCalled();
  });
});
