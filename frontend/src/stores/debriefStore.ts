import { create } from 'zustand';

interface DebriefState {
  /** The task whose Jolt has just finished; the debrief dialog opens for it. */
  pendingTaskId: string | null;
  set: (taskId: string) => void;
  clear: () => void;
}

export const useDebriefStore = create<DebriefState>((set) => ({
  pendingTaskId: null,
  set: (taskId) => set({ pendingTaskId: taskId }),
  clear: () => set({ pendingTaskId: null }),
}));

export const debriefStore = useDebriefStore;
