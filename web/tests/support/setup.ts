import { afterEach } from 'vitest';

// Logic tests run in plain node: the DOM helpers are loaded only where a
// window exists, so those files do not pay for React's DOM renderer.
if (typeof window !== 'undefined') {
  const { cleanup, configure } = await import('@testing-library/react');

  // waitFor and findBy wait for a condition, not for a speed: a busy two-core
  // machine can need more than the default second for a view to settle.
  configure({ asyncUtilTimeout: 5_000 });

  // jsdom has no pointer events; widgets read these members of them.
  if (typeof window.PointerEvent === 'undefined') {
    class PointerEventShim extends MouseEvent {
      readonly pointerId: number;
      readonly pointerType: string;
      readonly isPrimary: boolean;
      constructor(type: string, init: PointerEventInit = {}) {
        super(type, init);
        this.pointerId = init.pointerId ?? 0;
        this.pointerType = init.pointerType ?? 'mouse';
        this.isPrimary = init.isPrimary ?? true;
      }
    }
    window.PointerEvent = PointerEventShim as unknown as typeof PointerEvent;
    Element.prototype.setPointerCapture ??= function setPointerCapture() {};
    Element.prototype.releasePointerCapture ??= function releasePointerCapture() {};
    Element.prototype.hasPointerCapture ??= () => false;
  }

  afterEach(() => {
    cleanup();
  });
}
