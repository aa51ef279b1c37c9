import { create } from 'zustand';

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface Toast {
  id: string;
  title: string;
  description?: string;
  action?: ToastAction;
}

export const TOAST_LIFETIME_MS = 5000;

interface ToastState {
  toasts: Toast[];
  push: (toast: Omit<Toast, 'id'>) => void;
  dismiss: (id: string) => void;
  /** Stops the lifetime of a toast the stack holds back, not shown yet. */
  hold: (id: string) => void;
  /** Gives a held toast its whole lifetime again, from now, as it shows. */
  release: (id: string) => void;
}

const newId = () => Math.random().toString(36).slice(2);

const lifetimes = new Map<string, ReturnType<typeof setTimeout>>();

export const useToastStore = create<ToastState>((set, get) => {
  const live = (id: string) => {
    clearTimeout(lifetimes.get(id));
    lifetimes.set(id, setTimeout(() => get().dismiss(id), TOAST_LIFETIME_MS));
  };
  return {
    toasts: [],
    push: (toast) => {
      const id = newId();
      set({ toasts: [...get().toasts, { ...toast, id }] });
      live(id);
    },
    dismiss: (id) => {
      clearTimeout(lifetimes.get(id));
      lifetimes.delete(id);
      const toasts = get().toasts;
      if (toasts.some((t) => t.id === id)) set({ toasts: toasts.filter((t) => t.id !== id) });
    },
    hold: (id) => {
      clearTimeout(lifetimes.get(id));
      lifetimes.delete(id);
    },
    release: (id) => {
      if (get().toasts.some((t) => t.id === id)) live(id);
    },
  };
});

export const toastStore = useToastStore;

/** Shorthand for the common title-and-description toast. */
export function pushToast(title: string, description?: string): void {
  useToastStore.getState().push(description === undefined ? { title } : { title, description });
}
