/**
 * One run a moment later, shared by every ask for the same key meanwhile; an ask for another
 * key replaces it.
 */
export class ReadLater<K> {
  private pending: { key: K; timer: ReturnType<typeof setTimeout> } | null = null;

  constructor(
    private readonly delayMs: number,
    private readonly run: (key: K) => void,
  ) {}

  ask(key: K): void {
    if (this.pending?.key === key) return;
    this.cancel();
    const timer = setTimeout(() => {
      this.pending = null;
      this.run(key);
    }, this.delayMs);
    this.pending = { key, timer };
  }

  cancel(): void {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
  }
}
