import { create } from 'zustand';
import { api } from '../api/client';
import { settingProblem } from '../api/settingRules';
import { loadOnce } from './loadOnce';
import type { Settings } from '../api/types';

export const GEMINI_KEY_NOT_PERSISTED =
  "Key didn't persist - the keychain rejected the write. Try unlocking your login keychain or quitting/relaunching the app.";

interface SettingsState {
  /** Every stored setting but the secret ones; readers apply their own defaults. */
  values: Settings;
  hasGeminiKey: boolean;
  loaded: boolean;
  load: () => Promise<void>;
  /** Loads unless loaded; callers meanwhile share the load under way (one made at start-up). */
  ensureLoaded: () => Promise<void>;
  /** Refuses a value the list of settings does not allow before anything is sent. */
  set: (key: string, value: string) => Promise<void>;
  /** The page zoom of every window, in percent: the back end zooms them and keeps it. */
  setPageZoom: (percent: number) => Promise<void>;
  setGeminiKey: (key: string) => Promise<void>;
  deleteGeminiKey: () => Promise<void>;
}

const hasKeyOrFalse = () => api.hasGeminiKey().then((has) => has === true, () => false);

// The keys changed here while each load is on its way. A load's answer may have been read before
// such a change: the change is kept, not the value read (a zoom key pressed as the window opened
// stepped back to the stored level when the settings came in).
const changedDuringLoads = new Set<Set<string>>();
const noteChanged = (key: string, undone = false) => {
  for (const changed of changedDuringLoads) {
    if (undone) changed.delete(key);
    else changed.add(key);
  }
};

export const useSettingsStore = create<SettingsState>((set, get) => ({
  values: {},
  hasGeminiKey: false,
  loaded: false,
  load: async () => {
    const changed = new Set<string>();
    changedDuringLoads.add(changed);
    try {
      // The key probe is best effort: a keychain that cannot answer must not hide the settings.
      const [values, hasGeminiKey] = await Promise.all([api.getSettings(), hasKeyOrFalse()]);
      const read: Settings = values && typeof values === 'object' ? { ...values } : {};
      const now = get().values;
      for (const key of changed) {
        if (now[key] === undefined) delete read[key];
        else read[key] = now[key];
      }
      set({ values: read, hasGeminiKey, loaded: true });
    } finally {
      changedDuringLoads.delete(changed);
    }
  },
  ensureLoaded: loadOnce(
    () => get().loaded,
    () => get().load(),
  ),
  set: async (key, value) => {
    // The back end refuses the same values in the same words; this saves the round trip.
    const problem = settingProblem(key, value);
    if (problem) throw new Error(problem);
    await api.updateSettings({ [key]: value });
    noteChanged(key);
    set({ values: { ...get().values, [key]: value } });
  },
  setPageZoom: async (percent) => {
    const before = get().values[PAGE_ZOOM_KEY];
    // Put back when the shell refused it: then what a load reads is the level in force.
    const put = (value: string | undefined, undone = false) => {
      noteChanged(PAGE_ZOOM_KEY, undone);
      const { [PAGE_ZOOM_KEY]: _old, ...rest } = get().values;
      set({ values: value === undefined ? rest : { ...rest, [PAGE_ZOOM_KEY]: value } });
    };
    // The next key press steps on from the level asked for: keys pressed faster than the shell
    // answers each count, instead of all stepping from the last level saved.
    put(String(percent));
    const mine = () => get().values[PAGE_ZOOM_KEY] === String(percent);
    try {
      const level = await api.setPageZoom(percent);
      if (mine()) put(String(level));
    } catch (err) {
      if (mine()) put(before, true);
      throw err;
    }
  },
  setGeminiKey: async (key) => {
    await api.setGeminiKey(key);
    const has = await hasKeyOrFalse();
    set({ hasGeminiKey: has });
    if (!has) throw new Error(GEMINI_KEY_NOT_PERSISTED);
  },
  deleteGeminiKey: async () => {
    await api.deleteGeminiKey();
    set({ hasGeminiKey: false });
  },
}));

export const settingsStore = useSettingsStore;

export const PAGE_ZOOM_KEY = 'page.zoom';

// The zoom levels the keys step through, in percent.
export const ZOOM_STEPS: readonly number[] = [50, 67, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300];

/** The stored zoom, 100 when none or a level the steps do not reach. */
export function pageZoomOf(values: Settings): number {
  const n = Number(values[PAGE_ZOOM_KEY]);
  return Number.isInteger(n) && n >= ZOOM_STEPS[0] && n <= ZOOM_STEPS[ZOOM_STEPS.length - 1] ? n : 100;
}

/** The next level up or down from `current` (the nearest step beyond it), or back to 100. */
export function nextZoom(current: number, step: 'in' | 'out' | 'reset'): number {
  if (step === 'reset') return 100;
  if (step === 'in') return ZOOM_STEPS.find((z) => z > current) ?? ZOOM_STEPS[ZOOM_STEPS.length - 1];
  return [...ZOOM_STEPS].reverse().find((z) => z < current) ?? ZOOM_STEPS[0];
}

/** A setting's text, or the reader's default when it is missing. */
export function useSetting(key: string, fallback = ''): string {
  return useSettingsStore((s) => s.values[key] ?? fallback);
}
