/**
 * Which lists screens show (by a key of their own, each counted once per screen), and the
 * readers waiting for one to be shown again: a list's rest is read only while a screen shows it.
 */
export class ShownLists {
  private readonly screens = new Map<string, number>();
  private waiting: (() => void) | null = null;

  /** A screen shows the list of `key` until the answer is called (calling it again does nothing). */
  show(key: string): () => void {
    this.screens.set(key, (this.screens.get(key) ?? 0) + 1);
    this.wake();
    let left = false;
    return () => {
      if (left) return;
      left = true;
      const n = (this.screens.get(key) ?? 1) - 1;
      if (n > 0) this.screens.set(key, n);
      else this.screens.delete(key);
    };
  }

  has(key: string): boolean {
    return this.screens.has(key);
  }

  /** Wakes every reader waiting. */
  wake(): void {
    const wake = this.waiting;
    this.waiting = null;
    wake?.();
  }

  /** Settles once a screen shows a list again, or `wake` is called. */
  woken(): Promise<void> {
    return new Promise((resolve) => {
      const before = this.waiting;
      this.waiting = () => {
        before?.();
        resolve();
      };
    });
  }
}
