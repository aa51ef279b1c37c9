import { Activity, Cpu, Fan, HardDrive, ListOrdered, MemoryStick, MonitorCog, RefreshCw, Thermometer, type LucideIcon } from 'lucide-react';
import { useEffect, type ReactNode } from 'react';
import { mergeClassNames as cn } from '../../api/classNames';
import type { SystemStats } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { useSystemStatsStore } from '../../stores/systemStatsStore';
import { fixed, formatBytes, formatUptime, isHot, roundPct, usagePct, usageTone, vramText } from './format';

const PERIODS = [1000, 2000, 5000];

export interface StatCardProps {
  icon: LucideIcon;
  title: string;
  /** Tailwind text colour of the icon; the accent by default. */
  iconClassName?: string;
  children: ReactNode;
}

export function StatCard({ icon: Icon, title, iconClassName = 'text-accent', children }: StatCardProps) {
  return (
    <section className="flex flex-col gap-3 rounded-xl border border-line bg-bg-soft p-4" data-card={title}>
      <h2 className="flex items-center gap-2 text-sm font-semibold">
        <Icon className={cn('h-4 w-4', iconClassName)} aria-hidden="true" />
        {title}
      </h2>
      {children}
    </section>
  );
}

const TONE: Record<ReturnType<typeof usageTone>, string> = {
  danger: 'bg-prio-p1',
  warn: 'bg-warn',
  accent: 'bg-accent',
};

export function UsageBar({ pct, warnAt = 85 }: { pct: number; warnAt?: number }) {
  const width = Math.min(100, Math.max(0, pct));
  return (
    <div className="h-1.5 w-full overflow-hidden rounded-full bg-bg-card" role="presentation">
      <div
        className={cn('h-full rounded-full transition-[width] duration-500 ease-out', TONE[usageTone(pct, warnAt)])}
        style={{ width: `${width}%` }}
        data-tone={usageTone(pct, warnAt)}
      />
    </div>
  );
}

function Empty({ children }: { children: ReactNode }) {
  return <p className="text-sm text-text-faint">{children}</p>;
}

function UsedOfTotal({ label, used, total, warnAt }: { label: string; used: number; total: number; warnAt: number }) {
  const pct = usagePct(used, total);
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-baseline justify-between gap-3 text-sm">
        <span className="text-text-dim">{label}</span>
        <span className="tabular-nums">
          {pct}% · {formatBytes(used)} / {formatBytes(total)}
        </span>
      </div>
      <UsageBar pct={pct} warnAt={warnAt} />
    </div>
  );
}

function CpuCard({ stats }: { stats: SystemStats }) {
  const { cpu } = stats;
  const overall = roundPct(cpu.global_usage_pct);
  return (
    <StatCard icon={Cpu} title="CPU">
      <p className="truncate text-sm text-text-dim">{cpu.brand}</p>
      <div className="flex flex-col gap-1.5">
        <div className="flex items-baseline justify-between text-sm">
          <span className="text-text-dim">Overall</span>
          <span className="tabular-nums" data-figure="cpu-overall">
            {overall}%
          </span>
        </div>
        <UsageBar pct={overall} />
      </div>
      <p className="text-xs text-text-faint">
        {cpu.physical_cores} physical / {cpu.logical_cores} logical cores · {(cpu.frequency_mhz / 1000).toFixed(2)} GHz
      </p>
      <div className="grid grid-cols-4 gap-2">
        {cpu.per_core_usage_pct.map((core, i) => (
          <div key={i} className="flex flex-col gap-1">
            <div className="flex justify-between text-[11px] tabular-nums text-text-faint">
              <span>#{i}</span>
              <span>{roundPct(core)}%</span>
            </div>
            <UsageBar pct={roundPct(core)} />
          </div>
        ))}
      </div>
    </StatCard>
  );
}

function MemoryCard({ stats }: { stats: SystemStats }) {
  const m = stats.memory;
  return (
    <StatCard icon={MemoryStick} title="Memory">
      <UsedOfTotal label="RAM" used={m.used_bytes} total={m.total_bytes} warnAt={90} />
      {m.swap_total_bytes > 0 && <UsedOfTotal label="Swap" used={m.swap_used_bytes} total={m.swap_total_bytes} warnAt={50} />}
    </StatCard>
  );
}

function DisksCard({ stats }: { stats: SystemStats }) {
  return (
    <StatCard icon={HardDrive} title="Disks">
      {stats.disks.length === 0 ? (
        <Empty>No disks reported.</Empty>
      ) : (
        stats.disks.map((d) => {
          const used = Math.max(0, d.total_bytes - d.available_bytes);
          const pct = usagePct(used, d.total_bytes);
          return (
            <div key={`${d.mount_point}:${d.name ?? ''}`} className="flex flex-col gap-1.5">
              <div className="flex items-baseline justify-between gap-3 text-sm">
                <span className="min-w-0 truncate">
                  {d.mount_point}{' '}
                  <span className="text-text-faint">
                    ({d.file_system}
                    {d.is_removable ? ', removable' : ''})
                  </span>
                </span>
                <span className="shrink-0 tabular-nums">
                  {pct}% · {formatBytes(used)} / {formatBytes(d.total_bytes)}
                </span>
              </div>
              <UsageBar pct={pct} warnAt={90} />
            </div>
          );
        })
      )}
    </StatCard>
  );
}

function TemperaturesCard({ stats }: { stats: SystemStats }) {
  return (
    <StatCard icon={Thermometer} title="Temperatures" iconClassName="text-warn">
      {stats.temperatures.length === 0 ? (
        <Empty>
          No temperature sensors available. The kernel's hwmon sensors (/sys/class/hwmon) report none here; some boards
          need their sensor driver loaded.
        </Empty>
      ) : (
        <div className="grid grid-cols-2 gap-x-4 gap-y-1 text-sm">
          {stats.temperatures.map((t, i) => {
            const hot = isHot(t.celsius, t.critical_celsius);
            return (
              <div key={`${t.label}:${i}`} className="flex justify-between gap-2" data-hot={hot || undefined}>
                <span className={cn('truncate', hot ? 'text-warn' : 'text-text-dim')}>{t.label}</span>
                <span className={cn('tabular-nums', hot && 'font-medium text-warn')}>{fixed(t.celsius, 1)}°C</span>
              </div>
            );
          })}
        </div>
      )}
    </StatCard>
  );
}

function GpuCard({ stats }: { stats: SystemStats }) {
  return (
    <StatCard icon={MonitorCog} title="GPU">
      {stats.gpus.length === 0 ? (
        <Empty>No GPU info available.</Empty>
      ) : (
        stats.gpus.map((g, i) => (
          <div key={`${g.model}:${i}`} className="text-sm">
            <p className="truncate">{g.model}</p>
            <p className="truncate text-xs text-text-faint">
              {g.vendor}
              {vramText(g.vram_mb)}
            </p>
          </div>
        ))
      )}
    </StatCard>
  );
}

function FansCard({ stats }: { stats: SystemStats }) {
  return (
    <StatCard icon={Fan} title="Fans">
      {stats.fans.length === 0 ? (
        <Empty>
          No fan readings. The kernel's hwmon sensors (/sys/class/hwmon) report no fans here; many laptops and fanless
          machines expose none.
        </Empty>
      ) : (
        stats.fans.map((f, i) => (
          <div key={`${f.label}:${i}`} className="flex justify-between text-sm">
            <span className="truncate text-text-dim">{f.label}</span>
            <span className="tabular-nums">{f.rpm} rpm</span>
          </div>
        ))
      )}
    </StatCard>
  );
}

function ProcessesCard({ stats, by }: { stats: SystemStats; by: 'cpu' | 'memory' }) {
  const list = by === 'cpu' ? stats.top_cpu_processes : stats.top_memory_processes;
  return (
    <StatCard icon={ListOrdered} title={by === 'cpu' ? 'Top processes by CPU' : 'Top processes by memory'}>
      {list.length === 0 ? (
        <Empty>No process data yet.</Empty>
      ) : (
        <ul className="flex flex-col gap-1 text-sm">
          {list.map((p) => {
            const busy = (p.cpu_usage_pct ?? 0) >= 70;
            return (
              <li key={p.pid} className="flex justify-between gap-3">
                <span className="min-w-0 truncate text-text-dim" dir="auto">{p.name}</span>
                <span className="shrink-0 tabular-nums">
                  {by === 'cpu' ? (
                    <>
                      <span className={cn(busy && 'font-medium text-warn')}>{fixed(p.cpu_usage_pct, 1)}%</span> ·{' '}
                      {formatBytes(p.memory_bytes)}
                    </>
                  ) : (
                    <>
                      {formatBytes(p.memory_bytes)} · {fixed(p.cpu_usage_pct, 1)}% CPU
                    </>
                  )}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </StatCard>
  );
}

/** Live machine figures, read while the screen is open. */
export function SystemScreen() {
  const stats = useSystemStatsStore((s) => s.stats);
  const intervalMs = useSystemStatsStore((s) => s.intervalMs);

  useEffect(() => useSystemStatsStore.getState().start(), []);

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-6 px-6 py-6" data-screen="system">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div className="flex min-w-0 gap-3">
          <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-accent/15 text-accent">
            <Activity className="h-5 w-5" aria-hidden="true" />
          </div>
          <div className="min-w-0">
            <p className="text-xs font-medium uppercase tracking-wide text-text-faint">Machine</p>
            <h1 className="text-2xl font-semibold tracking-tight">System monitor</h1>
            <p className="mt-1 max-w-2xl text-sm text-text-dim" data-testid="system-description">
              Live CPU, memory, disk, GPU, fan and temperature readings. Updates every {intervalMs / 1000}s in the background.
              The co-pilot can also pull this via the <code className="rounded bg-bg-card px-1 font-mono text-xs">read_system_stats</code>{' '}
              tool.
            </p>
            {stats && (
              <p className="mt-1 text-xs text-text-faint" data-testid="system-summary">
                {stats.os}
                {stats.hostname ? ` · ${stats.hostname}` : ''} · uptime {formatUptime(stats.uptime_secs)} · load{' '}
                {fixed(stats.load_avg_1m, 2)} / {fixed(stats.load_avg_5m, 2)} / {fixed(stats.load_avg_15m, 2)}
              </p>
            )}
          </div>
        </div>
        <div className="flex items-center gap-1.5">
          <Button size="sm" onClick={() => void useSystemStatsStore.getState().refresh()}>
            <RefreshCw className="h-3.5 w-3.5" aria-hidden="true" />
            Refresh
          </Button>
          {PERIODS.map((ms) => (
            <Button
              key={ms}
              size="sm"
              variant={ms === intervalMs ? 'primary' : 'secondary'}
              aria-pressed={ms === intervalMs}
              onClick={() => useSystemStatsStore.getState().setInterval(ms)}
            >
              {ms / 1000}s
            </Button>
          ))}
        </div>
      </header>
      {!stats ? (
        <p className="text-sm text-text-faint">Reading system state…</p>
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <CpuCard stats={stats} />
          <MemoryCard stats={stats} />
          <DisksCard stats={stats} />
          <TemperaturesCard stats={stats} />
          <GpuCard stats={stats} />
          <FansCard stats={stats} />
          <ProcessesCard stats={stats} by="cpu" />
          <ProcessesCard stats={stats} by="memory" />
        </div>
      )}
    </div>
  );
}
