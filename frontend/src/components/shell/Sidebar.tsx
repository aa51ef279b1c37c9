import * as Tooltip from '@radix-ui/react-tooltip';
import {
  Archive,
  Bell,
  Bookmark,
  CalendarRange,
  Coffee,
  Cpu,
  FolderKanban,
  KeyRound,
  NotebookPen,
  PanelLeftClose,
  Plus,
  RefreshCw,
  Repeat,
  Settings,
  Sparkles,
  WandSparkles,
  X,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import { combineSubscriptions, listen } from '../../api/events';
import type { SavedView } from '../../api/types';
import { navKey, type NavState, type ScreenKind } from '../../lib/nav';
import { useSettingsStore } from '../../stores/settingsStore';
import { ProjectDialog } from './ProjectDialog';
import { useRestingPointer } from './restingPointer';
import { ignored } from '../../api/ignored';

export const SIDEBAR_ENTRIES: { kind: ScreenKind; label: string; icon: LucideIcon }[] = [
  { kind: 'dashboard', label: 'Projects', icon: FolderKanban },
  { kind: 'notes', label: 'Notes', icon: NotebookPen },
  { kind: 'habits', label: 'Habits', icon: Repeat },
  { kind: 'recurring', label: 'Recurring', icon: RefreshCw },
  { kind: 'planner', label: 'Planner', icon: CalendarRange },
  { kind: 'copilot', label: 'Co-pilot', icon: Sparkles },
  { kind: 'skills', label: 'Skills', icon: WandSparkles },
  { kind: 'inbox', label: 'Notifications', icon: Bell },
  { kind: 'keychain', label: 'Keychain', icon: KeyRound },
  { kind: 'coffee', label: 'Coffee', icon: Coffee },
  { kind: 'system', label: 'System', icon: Cpu },
  { kind: 'archived', label: 'Archived projects', icon: Archive },
];

function WithTooltip({ label, show, children }: { label: string; show: boolean; children: ReactNode }) {
  if (!show) return <>{children}</>;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content
          side="right"
          sideOffset={8}
          className="z-50 rounded-md border border-line bg-bg-card px-2 py-1 text-xs text-text shadow-lg"
        >
          {label}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

export interface SidebarItemProps {
  active: boolean;
  onClick: () => void;
  icon: LucideIcon;
  label: string;
  collapsed: boolean;
  /** The pointer has not moved since the screen changed: no hover look. */
  resting?: boolean;
}

/** The look of a navigation item: the current screen's, else a hover look unless the pointer rests. */
export function navItemLook(active: boolean, resting: boolean): string {
  if (active) return 'bg-accent/15 font-medium text-text';
  return resting ? 'text-text-dim' : 'text-text-dim hover:bg-bg-card hover:text-text';
}

export function SidebarItem({ active, onClick, icon: Icon, label, collapsed, resting = false }: SidebarItemProps) {
  return (
    <WithTooltip label={label} show={collapsed}>
      <button
        type="button"
        onClick={onClick}
        aria-label={collapsed ? label : undefined}
        aria-current={active ? 'page' : undefined}
        className={cn(
          'flex h-8 w-full items-center gap-2.5 rounded-lg px-2.5 text-sm transition-colors',
          collapsed && 'justify-center px-0',
          navItemLook(active, resting),
        )}
      >
        <Icon className={cn('h-4 w-4 shrink-0', active && 'text-accent')} aria-hidden="true" />
        {!collapsed && <span className="truncate">{label}</span>}
      </button>
    </WithTooltip>
  );
}

export interface SidebarProps {
  nav: NavState;
  onNavigate: (nav: NavState) => void;
}

export function Sidebar({ nav, onNavigate }: SidebarProps) {
  const stored = useSettingsStore((s) => s.values['sidebar.collapsed'] === 'true');
  // A narrow page (a small window, or large text) keeps the sidebar to its icons, leaving the
  // room to the screen; it opens there for a moment without changing the stored choice.
  const narrow = useNarrowPage();
  const [openNarrow, setOpenNarrow] = useState(false);
  const collapsed = narrow ? !openNarrow : stored;
  const setSetting = useSettingsStore((s) => s.set);
  const [views, setViews] = useState<SavedView[]>([]);
  const [dialogOpen, setDialogOpen] = useState(false);
  const { resting, onPointerMove } = useRestingPointer(navKey(nav));

  useEffect(() => {
    const load = () => {
      api.listSavedViews().then(setViews, ignored('shell', 'the sidebar keeps its saved views as they were'));
    };
    load();
    return combineSubscriptions([listen('saved_view:created', load), listen('saved_view:deleted', load)]);
  }, []);

  const setCollapsed = (value: boolean) => {
    if (narrow) {
      setOpenNarrow(!value);
      return;
    }
    setSetting('sidebar.collapsed', value ? 'true' : 'false').catch(ignored('shell', 'the choice holds until the page is loaded again'));
  };

  return (
    <Tooltip.Provider delayDuration={120} skipDelayDuration={60}>
      {/* One landmark, named as a person calls it; the screens' list inside is no second one. */}
      <nav
        onPointerMove={onPointerMove}
        aria-label="Sidebar"
        className={cn(
          'flex shrink-0 flex-col gap-3 border-r border-line bg-bg-soft py-3 transition-[width] duration-200',
          collapsed ? 'w-14 px-2' : 'w-56 px-3',
        )}
      >
        <div className={cn('flex h-8 items-center', collapsed ? 'justify-center' : 'justify-between px-1')}>
          {collapsed ? (
            <WithTooltip label="Expand sidebar" show>
              <button
                type="button"
                aria-label="Expand sidebar"
                onClick={() => setCollapsed(false)}
                className="flex h-8 w-8 items-center justify-center rounded-lg hover:bg-bg-card"
              >
                <Zap className="h-5 w-5 fill-accent text-accent" aria-hidden="true" />
              </button>
            </WithTooltip>
          ) : (
            <>
              <span className="flex items-center gap-2 text-base font-semibold tracking-tight">
                <Zap className="h-5 w-5 fill-accent text-accent" aria-hidden="true" />
                Quillo
              </span>
              <button
                type="button"
                title="Collapse sidebar"
                onClick={() => setCollapsed(true)}
                className="flex h-7 w-7 items-center justify-center rounded-md text-text-faint hover:bg-bg-card hover:text-text"
              >
                <PanelLeftClose className="h-4 w-4" aria-hidden="true" />
              </button>
            </>
          )}
        </div>

        <WithTooltip label="Create new project" show={collapsed}>
          <button
            type="button"
            onClick={() => setDialogOpen(true)}
            aria-label={collapsed ? 'Create new project' : undefined}
            className={cn(
              'flex h-9 w-full items-center justify-center gap-2 rounded-lg border border-dashed border-line text-sm text-text-dim',
              'transition-colors hover:border-accent hover:text-text',
            )}
          >
            <Plus className="h-4 w-4" aria-hidden="true" />
            {!collapsed && 'Create new project'}
          </button>
        </WithTooltip>

        <div className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto">
          {SIDEBAR_ENTRIES.map((e) => (
            <SidebarItem
              key={e.kind}
              active={nav.kind === e.kind}
              onClick={() => onNavigate({ kind: e.kind })}
              icon={e.icon}
              label={e.label}
              collapsed={collapsed}
              resting={resting}
            />
          ))}
          {!collapsed && views.length > 0 && (
            <div className="mt-3 flex flex-col gap-0.5">
              <div className="px-2.5 pb-1 text-[11px] font-medium uppercase tracking-wide text-text-faint">Saved views</div>
              {views.map((v) => (
                // The view's button and its delete button side by side, each heard on its own.
                <div
                  key={v.id}
                  className={cn(
                    'group flex h-8 items-center rounded-lg pr-2.5 text-sm',
                    navItemLook(nav.kind === 'saved_view' && nav.id === v.id, resting),
                  )}
                >
                  <button
                    type="button"
                    onClick={() => onNavigate({ kind: 'saved_view', id: v.id })}
                    aria-current={nav.kind === 'saved_view' && nav.id === v.id ? 'page' : undefined}
                    className="flex h-full min-w-0 flex-1 items-center gap-2.5 rounded-lg pl-2.5 text-left"
                  >
                    <Bookmark className="h-4 w-4 shrink-0" aria-hidden="true" />
                    <span className="min-w-0 flex-1 truncate" dir="auto">{v.name}</span>
                  </button>
                  <button
                    type="button"
                    title="Delete view"
                    aria-label={`Delete view ${v.name}`}
                    onClick={() => {
                      api.deleteSavedView(v.id).catch(ignored('shell', 'the saved view stays'));
                    }}
                    className="flex h-5 w-5 items-center justify-center rounded text-text-faint opacity-0 hover:text-prio-p1 focus-visible:opacity-100 group-hover:opacity-100"
                  >
                    <X className="h-3.5 w-3.5" aria-hidden="true" />
                  </button>
                </div>
              ))}
            </div>
          )}
        </div>

        <SidebarItem
          active={nav.kind === 'settings'}
          onClick={() => onNavigate({ kind: 'settings' })}
          icon={Settings}
          label="Settings"
          collapsed={collapsed}
          resting={resting}
        />
      </nav>
      <ProjectDialog project={dialogOpen ? 'new' : null} onClose={() => setDialogOpen(false)} />
    </Tooltip.Provider>
  );
}

/** Pages narrower than this (CSS pixels, so also a window zoomed to large text) keep the sidebar narrow. */
const NARROW_PAGE = '(max-width: 760px)';

function useNarrowPage(): boolean {
  const [narrow, setNarrow] = useState(() => typeof window.matchMedia === 'function' && window.matchMedia(NARROW_PAGE).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(NARROW_PAGE);
    const follow = () => setNarrow(query.matches);
    follow();
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  return narrow;
}
