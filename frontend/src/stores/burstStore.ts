import { create } from 'zustand';

export const BURST_MS = 600;

interface BurstState {
  visible: boolean;
  burst: () => void;
}

export const useBurstStore = create<BurstState>((set) => ({
  visible: false,
  burst: () => {
    set({ visible: true });
    setTimeout(() => set({ visible: false }), BURST_MS);
  },
}));

export const burstStore = useBurstStore;
