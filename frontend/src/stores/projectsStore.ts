import { create } from 'zustand';
import { errorMessage } from '../api/bridge';
import { api } from '../api/client';
import { loadOnce } from './loadOnce';
import { combineSubscriptions, onProjectCreated, onProjectDeleted, onProjectUpdated } from '../api/events';
import type { Project, ProjectCreate, ProjectPatch } from '../api/types';
import { ignored } from '../api/ignored';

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

export const useProjectsStore = create<ProjectsState>((set, get) => ({
  projects: [],
  byId: {},
  loaded: false,
  readFailed: null,
  load: async () => {
    let projects: Project[];
    try {
      projects = await api.listProjects(false);
    } catch (e) {
      set({ readFailed: errorMessage(e) });
      throw e;
    }
    set({ projects, byId: indexById(projects), loaded: true, readFailed: null });
  },
  ensureLoaded: loadOnce(
    () => get().loaded,
    () => get().load(),
  ),
  // Creating and updating send no event, so the answer goes into the list at once.
  create: async (input) => {
    const project = await api.createProject(input);
    const projects = [...get().projects, project];
    set({ projects, byId: indexById(projects) });
    return project;
  },
  update: async (id, patch) => {
    const project = await api.updateProject(id, patch);
    const projects = get().projects.map((p) => (p.id === id ? project : p));
    set({ projects, byId: indexById(projects) });
    return project;
  },
  remove: async (id) => {
    await api.deleteProject(id);
    const projects = get().projects.filter((p) => p.id !== id);
    set({ projects, byId: indexById(projects) });
  },
  subscribe: () => {
    const reload = () => {
      get().load().catch(ignored('projects', 'the projects stay as they were until the next change'));
    };
    return combineSubscriptions([onProjectCreated(reload), onProjectUpdated(reload), onProjectDeleted(reload)]);
  },
}));

export const projectsStore = useProjectsStore;

/** The project quick adds land in: the one named Inbox in any case, else the first. */
export function inboxProject(projects: Project[]): Project | undefined {
  return projects.find((p) => p.name.toLowerCase() === 'inbox') ?? projects[0];
}
