// Output bytes by what they depend on, for the life of one editor: a second Copy
// of an unchanged document skips rendering. A failed rendering is forgotten so
// the next attempt renders again.
export class RenderCache {
  #entries = new Map<string, Promise<Uint8Array>>();

  constructor(private readonly limit = 4) {}

  get(key: string, render: () => Promise<Uint8Array>): Promise<Uint8Array> {
    const hit = this.#entries.get(key);
    if (hit) {
      // Most recently used last, so the oldest is the one dropped.
      this.#entries.delete(key);
      this.#entries.set(key, hit);
      return hit;
    }
    const made = render();
    this.#entries.set(key, made);
    made.catch(() => {
      if (this.#entries.get(key) === made) this.#entries.delete(key);
    });
    while (this.#entries.size > this.limit) this.#entries.delete(this.#entries.keys().next().value!);
    return made;
  }

  clear(): void {
    this.#entries.clear();
  }
}
