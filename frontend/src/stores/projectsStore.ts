import { create } from 'zustand';
import { errorMessage } from '../api/bridge';
import { api } from '../api/client';
import { loadOnce } from './loadOnce';
import { combineSubscriptions, onProjectCreated, onProjectDeleted, onProjectUpdated } from '../api/events';
import type { Project, ProjectCreate, ProjectPatch } from '../api/types';
import { ignored } from '../api/ignored';
import { ListFreshness } from './listFreshness';
import { coalesced } from './listLoader';
import { localDay } from '../lib/dates';

interface ProjectsState {
  projects: Project[];
  byId: Record<string, Project>;
  loaded: boolean;
  /** Why the last load failed, while none has succeeded since; else null. */
  readFailed: string | null;
  load: () => Promise<void>;
  /** Loads unless loaded; callers meanwhile share the load under way (one made at start-up). */
  ensureLoaded: () => Promise<void>;
  create: (input: ProjectCreate) => Promise<Project>;
  update: (id: string, patch: ProjectPatch) => Promise<Project>;
  remove: (id: string) => Promise<void>;
  subscribe: () => () => void;
}

const indexById = (projects: Project[]) => Object.fromEntries(projects.map((p) => [p.id, p]));

/** An older answer never replaces a newer list, nor undoes a patch made after it was asked for. */
const fresh = new ListFreshness<Project>({ now: () => Date.now(), today: localDay });
/** One burst of events gives one reload. */
const reloads = coalesced(
  () => useProjectsStore.getState().load(),
  ignored('projects', 'the projects stay as they were until the next change'),
);

/** Forgets the reloads and tickets between tests. */
export function resetProjectsStoreForTests(): void {
  fresh.reset();
  reloads.reset();
}

export const useProjectsStore = create<ProjectsState>((set, get) => {
  /** Shows a list patched by an answer; a list still on its way may predate it and is asked for again. */
  const patched = (projects: Project[]) => {
    set({ projects, byId: indexById(projects) });
    if (fresh.patched()) void reloads.request();
  };
  return {
    projects: [],
    byId: {},
    loaded: false,
    readFailed: null,
    load: async () => {
      const ticket = fresh.askList();
      let projects: Project[];
      try {
        projects = await api.listProjects(false);
      } catch (e) {
        if (!fresh.lists.behind(ticket)) set({ readFailed: errorMessage(e) });
        throw e;
      } finally {
        fresh.listAnswered();
      }
      if (fresh.newestList(ticket)) set({ projects, byId: indexById(projects), loaded: true, readFailed: null });
    },
    ensureLoaded: loadOnce(
      () => get().loaded,
      () => get().load(),
    ),
    // Creating and updating send no event, so the answer goes into the list at once.
    create: async (input) => {
      const project = await api.createProject(input);
      patched([...get().projects, project]);
      return project;
    },
    update: async (id, patch) => {
      const project = await api.updateProject(id, patch);
      patched(get().projects.map((p) => (p.id === id ? project : p)));
      return project;
    },
    remove: async (id) => {
      await api.deleteProject(id);
      patched(get().projects.filter((p) => p.id !== id));
    },
    subscribe: () => {
      const reload = () => void reloads.request();
      return combineSubscriptions([onProjectCreated(reload), onProjectUpdated(reload), onProjectDeleted(reload)]);
    },
  };
});

export const projectsStore = useProjectsStore;

/** The project quick adds land in: the one named Inbox in any case, else the first. */
export function inboxProject(projects: Project[]): Project | undefined {
  return projects.find((p) => p.name.toLowerCase() === 'inbox') ?? projects[0];
}
