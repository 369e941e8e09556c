// The shown image decoded once at full size, ready to draw. An <img> is
// decoded for the screen at the size it is shown; the first drawImage of it
// into a canvas decodes the whole file again, which for a 4K capture costs
// more than the rest of a Copy. Decoding it as soon as it loads takes that out
// of the press.
export class DecodedSource {
  #url: string | null = null;
  #bitmap: Promise<ImageBitmap | null> | null = null;

  /** Starts decoding `image`, the loaded image of `url`; drops the previous one. */
  prepare(url: string, image: HTMLImageElement): void {
    if (this.#url === url && this.#bitmap) return;
    this.dispose();
    if (typeof createImageBitmap !== 'function') return;
    this.#url = url;
    // A source that cannot be decoded this way is drawn from the image as before.
    this.#bitmap = createImageBitmap(image).catch(() => null);
  }

  /** The decoded image of `url`, or null when there is none for it. */
  async get(url: string): Promise<ImageBitmap | null> {
    if (this.#url !== url || !this.#bitmap) return null;
    return this.#bitmap;
  }

  dispose(): void {
    const pending = this.#bitmap;
    this.#url = null;
    this.#bitmap = null;
    void pending?.then((bitmap) => bitmap?.close());
  }
}
