import { useEffect, useRef, type RefObject } from 'react';

export type ModalFocusBoundaryOptions = {
  /** The boundary works only while true. */
  active?: boolean;
  /** The panel; it must be focusable (tab index -1). */
  containerRef: RefObject<HTMLElement | null>;
  /** Where focus goes first and comes back to after a busy spell. */
  initialFocusRef?: RefObject<HTMLElement | null>;
  /** Where focus goes when the boundary ends. */
  restoreFocusRef?: RefObject<HTMLElement | null>;
  /** While true, Escape does not close and focus parks on the panel. */
  busy?: boolean;
  onEscape?: () => void;
  /** Extra key chords to swallow, text fields included. */
  blockShortcut?: (event: KeyboardEvent) => boolean;
};

const FOCUSABLE = [
  'a[href]',
  'button',
  'input:not([type="hidden"])',
  'select',
  'textarea',
  'summary',
  '[contenteditable]:not([contenteditable="false"])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

// Keys that would scroll, move a selection or edit something behind the panel.
const SWALLOWED_KEYS = new Set([
  'ArrowLeft',
  'ArrowRight',
  'ArrowUp',
  'ArrowDown',
  'Home',
  'End',
  'PageUp',
  'PageDown',
  'Backspace',
  'Delete',
]);

function isDisabled(element: Element): boolean {
  return (element as HTMLButtonElement).disabled === true || element.getAttribute('aria-disabled') === 'true';
}

function isHidden(element: Element, panel: HTMLElement): boolean {
  for (let node: Element | null = element; node && node !== panel.parentElement; node = node.parentElement) {
    if ((node as HTMLElement).hidden || node.getAttribute('aria-hidden') === 'true') return true;
  }
  return false;
}

function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.matches('input, select, textarea');
}

/** The panel's elements that Tab may reach, in document order. */
export function focusableElements(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) => !isDisabled(element) && !isHidden(element, panel),
  );
}

function cancel(event: Event): void {
  event.preventDefault();
  event.stopImmediatePropagation();
}

/**
 * Keeps keyboard focus and keys inside a modal panel while `active`: Tab wraps
 * within it, focus that escapes is brought back, keys aimed past the panel are
 * swallowed, and the view's document-wide shortcuts do not fire underneath.
 * When the boundary ends, focus returns to `restoreFocusRef`, or else to the
 * element that had it before, if either is still in the document.
 */
export function useModalFocusBoundary(options: ModalFocusBoundaryOptions): void {
  const { active = true, containerRef, busy = false } = options;
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    if (!active) return;
    const panel = containerRef.current;
    if (!panel) return;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;

    const focusStart = () => {
      const initial = latest.current.initialFocusRef?.current;
      if (initial && panel.contains(initial) && !isDisabled(initial)) initial.focus();
      else panel.focus();
    };
    focusStart();

    const onKeyCapture = (event: KeyboardEvent) => {
      const { onEscape, busy: busyNow, blockShortcut } = latest.current;
      const target = event.target instanceof Node ? event.target : null;
      if (event.key === 'Escape' && onEscape) {
        // The input method owns Escape while it composes.
        if (event.isComposing || event.keyCode === 229) {
          event.stopImmediatePropagation();
          return;
        }
        cancel(event);
        if (!busyNow) onEscape();
        return;
      }
      if (!target || !panel.contains(target)) {
        cancel(event);
        focusStart();
        return;
      }
      const chord = event.metaKey || event.ctrlKey || event.altKey;
      if (event.key !== 'Tab' && !isTextEntry(target) && (chord || SWALLOWED_KEYS.has(event.key))) {
        cancel(event);
        return;
      }
      if (blockShortcut?.(event)) {
        cancel(event);
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusableElements(panel);
      const first = items[0];
      const last = items[items.length - 1];
      if (!first || !last) {
        cancel(event);
        focusStart();
        return;
      }
      if (target === panel) {
        cancel(event);
        (event.shiftKey ? last : first).focus();
      } else if (event.shiftKey && target === first) {
        cancel(event);
        last.focus();
      } else if (!event.shiftKey && target === last) {
        cancel(event);
        first.focus();
      }
    };

    const onKeyBubble = (event: KeyboardEvent) => {
      if (event.target instanceof Node && panel.contains(event.target)) event.stopImmediatePropagation();
    };

    const onFocusCapture = (event: FocusEvent) => {
      if (event.target instanceof Node && panel.contains(event.target)) return;
      event.stopImmediatePropagation();
      focusStart();
    };

    window.addEventListener('keydown', onKeyCapture, true);
    document.addEventListener('keydown', onKeyBubble);
    document.addEventListener('focusin', onFocusCapture, true);
    return () => {
      window.removeEventListener('keydown', onKeyCapture, true);
      document.removeEventListener('keydown', onKeyBubble);
      document.removeEventListener('focusin', onFocusCapture, true);
      const restore = latest.current.restoreFocusRef?.current;
      if (restore?.isConnected) restore.focus();
      else if (previous?.isConnected) previous.focus();
    };
  }, [active, containerRef]);

  // Buttons disable themselves while busy and the engine drops their focus;
  // the panel holds it meanwhile so keys keep arriving here.
  useEffect(() => {
    if (!active) return;
    const panel = containerRef.current;
    if (!panel) return;
    const focused = document.activeElement;
    if (busy) {
      if (!focused || !panel.contains(focused) || isDisabled(focused)) panel.focus();
      return;
    }
    if (focused === panel) {
      const initial = latest.current.initialFocusRef?.current;
      if (initial && panel.contains(initial) && !isDisabled(initial)) initial.focus();
    }
  }, [active, busy, containerRef]);
}
