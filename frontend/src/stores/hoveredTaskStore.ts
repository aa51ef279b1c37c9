import { create } from 'zustand';

interface HoveredTaskState {
  /** The task row under the pointer; the hover keys act on it. */
  hoveredTaskId: string | null;
  setHoveredTaskId: (id: string | null) => void;
}

export const useHoveredTaskStore = create<HoveredTaskState>((set) => ({
  hoveredTaskId: null,
  setHoveredTaskId: (id) => set({ hoveredTaskId: id }),
}));

export const hoveredTaskStore = useHoveredTaskStore;
