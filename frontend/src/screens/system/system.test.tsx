import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SystemStats } from '../../api/types';
import { DEFAULT_INTERVAL_MS, useSystemStatsStore } from '../../stores/systemStatsStore';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { formatBytes, formatUptime, isHot, usagePct, usageTone, vramText } from './format';
import { SystemScreen } from './SystemScreen';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe('system formatters', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [1536, '1.50 KB'],
    [10 * 1024, '10.0 KB'],
    [1048576, '1.00 MB'],
    [250 * 1024 ** 3, '250 GB'],
    [2 * 1024 ** 4, '2.00 TB'],
    [5000 * 1024 ** 5, '5000 PB'],
  ])('formatBytes(%d) is %s', (n, text) => expect(formatBytes(n)).toBe(text));

  it.each([
    [0, '0m'],
    [59, '0m'],
    [60, '1m'],
    [3600 + 4 * 60, '1h 4m'],
    [2 * 86400 + 3 * 3600 + 4 * 60 + 5, '2d 3h 4m'],
    [86400, '1d 0h 0m'],
  ])('formatUptime(%d) is %s', (s, text) => expect(formatUptime(s)).toBe(text));

  it.each([
    [95, 100, 95],
    [0, 0, 0],
    [1, 3, 33],
  ])('%d of %d is %d %%', (used, total, pct) => expect(usagePct(used, total)).toBe(pct));

  it.each([
    [95, 90, 'danger'],
    [89, 90, 'warn'],
    [70, 85, 'warn'],
    [69, 85, 'accent'],
    [50, 50, 'danger'],
  ] as const)('%d %% with warn level %d is %s', (pct, warn, tone) => expect(usageTone(pct, warn)).toBe(tone));

  it.each([
    [85, 100, true],
    [84.9, 100, false],
    [85, null, true],
    [84.9, null, false],
    [60, 70, true],
    [null, 100, false],
  ])('%s °C with critical %s is hot: %s', (c, crit, hot) => expect(isHot(c, crit)).toBe(hot));

  it.each([
    [8192, ' · 8.0 GB VRAM'],
    [1024, ' · 1.0 GB VRAM'],
    [512, ' · 512 MB VRAM'],
    [null, ''],
  ])('vram %s reads %j', (mb, text) => expect(vramText(mb)).toBe(text));
});

function stats(over: Partial<SystemStats> = {}): SystemStats {
  return {
    os: 'Debian GNU/Linux 12 (bookworm), Linux 6.1.0',
    hostname: 'desk',
    uptime_secs: 3 * 3600 + 4 * 60,
    load_avg_1m: 0.5,
    load_avg_5m: 0.25,
    load_avg_15m: 1,
    cpu: { brand: 'Test CPU', physical_cores: 2, logical_cores: 4, global_usage_pct: 12.4, per_core_usage_pct: [10, 20, 30, 40], frequency_mhz: 2400 },
    memory: { total_bytes: 16 * 1024 ** 3, used_bytes: 4 * 1024 ** 3, swap_total_bytes: 0, swap_used_bytes: 0 },
    temperatures: [],
    gpus: [],
    fans: [],
    disks: [{ name: '/dev/sda1', mount_point: '/', file_system: 'ext4', total_bytes: 100e9, available_bytes: 5e9, is_removable: false }],
    top_cpu_processes: [{ pid: 7, name: 'compiler', cpu_usage_pct: 88.8, memory_bytes: 1024 ** 3 }],
    top_memory_processes: [],
    ...over,
  };
}

let bridge: FakeBridge;
let release: (() => void) | null = null;

beforeEach(() => {
  bridge = installFakeBridge();
  useSystemStatsStore.setState({ stats: null, intervalMs: DEFAULT_INTERVAL_MS });
});
afterEach(() => {
  release?.();
  release = null;
  cleanup();
  vi.useRealTimers();
  removeBridge();
});

describe('system stats poller', () => {
  it('reads at once, then every period, and once for any number of readers', async () => {
    vi.useFakeTimers();
    answerCommands(bridge, { read_system_stats: () => stats() });
    const first = useSystemStatsStore.getState().start();
    const second = useSystemStatsStore.getState().start();
    await vi.advanceTimersByTimeAsync(0);
    expect(callsOf(bridge, 'read_system_stats')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(callsOf(bridge, 'read_system_stats')).toHaveLength(2);

    // A new period takes over at once: the next reading comes one new period later.
    useSystemStatsStore.getState().setInterval(1000);
    await vi.advanceTimersByTimeAsync(1000);
    expect(callsOf(bridge, 'read_system_stats')).toHaveLength(3);

    first();
    first();
    await vi.advanceTimersByTimeAsync(1000);
    expect(callsOf(bridge, 'read_system_stats')).toHaveLength(4);
    second();
    await vi.advanceTimersByTimeAsync(5000);
    expect(callsOf(bridge, 'read_system_stats')).toHaveLength(4);
  });

  it('keeps the last figures when a reading fails', async () => {
    answerCommands(bridge, { read_system_stats: () => stats() });
    await useSystemStatsStore.getState().refresh();
    answerCommands(bridge, { read_system_stats: () => new Error('gone') });
    await useSystemStatsStore.getState().refresh();
    expect(useSystemStatsStore.getState().stats?.hostname).toBe('desk');
    expect(callsOf(bridge, 'log_frontend').at(-1)).toMatchObject({ scope: 'sysmon', level: 'warn', message: 'refresh failed' });
  });
});

describe('system screen', () => {
  it('waits for the first figures, then shows the cards', async () => {
    let answer: (s: SystemStats) => void = () => {};
    bridge.invoke.mockImplementation((cmd) =>
      cmd === 'read_system_stats' ? new Promise((r) => (answer = r as (s: SystemStats) => void)) : Promise.resolve(null),
    );
    render(<SystemScreen />);
    expect(screen.getByText('Reading system state…')).toBeTruthy();
    await act(async () => answer(stats()));
    expect(screen.getByTestId('system-summary').textContent).toBe(
      'Debian GNU/Linux 12 (bookworm), Linux 6.1.0 · desk · uptime 3h 4m · load 0.50 / 0.25 / 1.00',
    );
    expect(screen.getByText('Overall').nextSibling?.textContent).toBe('12%');
    expect(screen.getByText('RAM')).toBeTruthy();
    expect(screen.queryByText('Swap')).toBeNull();
    expect(screen.getByText('No temperature sensors available.', { exact: false })).toBeTruthy();
    expect(screen.getByText('No GPU info available.')).toBeTruthy();
    expect(screen.getAllByText('No process data yet.')).toHaveLength(1);
    // 100 GB with 5 GB free: 95 % and a red bar.
    const disk = document.querySelector('[data-card=Disks]')!;
    expect(disk.textContent).toContain('95% · ');
    expect(disk.querySelector('[data-tone]')?.getAttribute('data-tone')).toBe('danger');
  });

  it('shows swap, hot sensors, adapters and fans when there are some', async () => {
    answerCommands(bridge, {
      read_system_stats: stats({
        memory: { total_bytes: 0, used_bytes: 0, swap_total_bytes: 1024 ** 3, swap_used_bytes: 1024 ** 2 },
        temperatures: [
          { label: 'Tctl', celsius: 85, critical_celsius: 100 },
          { label: 'edge', celsius: 84.9, critical_celsius: null },
        ],
        gpus: [{ vendor: 'AMD', model: 'Navi 21', vram_mb: 8192 }],
        fans: [{ label: 'cpu fan', rpm: 1200 }],
      }),
    });
    render(<SystemScreen />);
    await waitFor(() => expect(screen.getByText('Swap')).toBeTruthy());
    expect(screen.getByText('RAM').nextSibling?.textContent).toBe('0% · 0 B / 0 B');
    const temps = document.querySelector('[data-card=Temperatures]')!;
    expect([...temps.querySelectorAll('[data-hot]')].map((e) => e.textContent)).toEqual(['Tctl85.0°C']);
    expect(screen.getByText('AMD · 8.0 GB VRAM')).toBeTruthy();
    expect(screen.getByText('1200 rpm')).toBeTruthy();
  });

  it('switches the period from the header', async () => {
    answerCommands(bridge, { read_system_stats: stats() });
    render(<SystemScreen />);
    expect(screen.getByTestId('system-description').textContent).toContain('Updates every 3s in the background.');
    await userEvent.click(screen.getByRole('button', { name: '1s' }));
    expect(screen.getByTestId('system-description').textContent).toContain('Updates every 1s in the background.');
    expect(screen.getByRole('button', { name: '1s' }).getAttribute('aria-pressed')).toBe('true');
  });
});
