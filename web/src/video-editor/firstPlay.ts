// WebKit's media player sends an element's sound, a muted element's too,
// through pulsesink, whose clock (PulseAudio 16's client library) runs on
// while the output has only ever been paused, from the moment the media
// loaded. The first sound is then placed that far ahead, and picture and sound
// stand still as long. Loaded again just before its first play, an element
// gets a new output.

const fresh = new WeakSet<HTMLMediaElement>();
const loading = new WeakMap<HTMLMediaElement, Promise<void>>();

/** Settles once `element` may start: at once when it was made ready since it last loaded, else once loaded again. */
export function readyToPlay(element: HTMLMediaElement): Promise<void> {
  if (fresh.has(element)) return Promise.resolve();
  const pending = loading.get(element);
  if (pending) return pending;
  const reloaded = new Promise<void>((settle) => {
    const done = () => {
      element.removeEventListener('loadeddata', done);
      element.removeEventListener('error', done);
      loading.delete(element);
      fresh.add(element);
      // Any later load opens an output that has only been paused again.
      element.addEventListener('emptied', () => fresh.delete(element), { once: true });
      settle();
    };
    element.addEventListener('loadeddata', done);
    element.addEventListener('error', done);
    element.load();
  });
  loading.set(element, reloaded);
  return reloaded;
}
