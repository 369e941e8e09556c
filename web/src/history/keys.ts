// Keyboard tables of the history windows, as pure decisions over a key and
// where it was pressed, so the views only carry them out.

export type KeyInput = {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  /** An input method is composing text. */
  composing: boolean;
};

/** Control+R (or Command+R) alone: reload the list instead of the page. */
export function isReloadKey(input: KeyInput): boolean {
  return !input.composing && !input.altKey && (input.ctrlKey !== input.metaKey) && (input.key === 'r' || input.key === 'R');
}

export type QuickKeyPlace = 'search' | 'row' | 'control' | 'other';

export type QuickKeyContext = {
  place: QuickKeyPlace;
  busy: boolean;
  loading: boolean;
  hasSelection: boolean;
};

export type QuickKeyAction =
  | 'clearSelection'
  | 'close'
  | 'focusSearch'
  | 'firstRow'
  | 'lastRow'
  | 'nextRow'
  | 'previousRow'
  | 'copyClose'
  | 'quickLook';

export function quickKeyAction(input: KeyInput, context: QuickKeyContext): QuickKeyAction | null {
  if (input.composing || context.busy) return null;
  if (input.key === 'Escape') return context.hasSelection ? 'clearSelection' : 'close';
  if (input.metaKey || input.ctrlKey || input.altKey) {
    return (input.metaKey || input.ctrlKey) && !input.altKey && (input.key === 'f' || input.key === 'F') ? 'focusSearch' : null;
  }
  if (context.loading || context.place === 'control') return null;
  switch (input.key) {
    case 'ArrowDown':
      return context.place === 'search' ? 'firstRow' : 'nextRow';
    case 'ArrowUp':
      return context.place === 'search' ? 'lastRow' : 'previousRow';
    case 'Enter':
      return context.place === 'search' || context.place === 'row' ? 'copyClose' : null;
    case ' ':
      return context.place === 'search' ? null : 'quickLook';
    default:
      return null;
  }
}

export type ZoomDirection = 'in' | 'out' | 'fit';

export type PinKeyContext = { busy: boolean; menuOpen: boolean; zoomable: boolean; inTextField: boolean };

export type PinKeyAction = { zoom: ZoomDirection } | 'closeMenu' | 'close';

export function pinKeyAction(input: KeyInput, context: PinKeyContext): PinKeyAction | null {
  if (input.composing || context.busy) return null;
  if (input.key === 'Escape') return context.menuOpen ? 'closeMenu' : 'close';
  if (!(input.metaKey || input.ctrlKey) || input.altKey || context.inTextField || !context.zoomable) return null;
  if (input.key === '+' || input.key === '=') return { zoom: 'in' };
  if (input.key === '-') return { zoom: 'out' };
  if (input.key === '0') return { zoom: 'fit' };
  return null;
}

type KeyLike = { key: string; metaKey: boolean; ctrlKey: boolean; altKey: boolean; nativeEvent?: { isComposing: boolean }; isComposing?: boolean };

/** The members of a DOM or React keyboard event that the tables read. */
export function keyInput(event: KeyLike): KeyInput {
  const composing = event.isComposing === true || event.nativeEvent?.isComposing === true || event.key === 'Process';
  return { key: event.key, metaKey: event.metaKey, ctrlKey: event.ctrlKey, altKey: event.altKey, composing };
}
