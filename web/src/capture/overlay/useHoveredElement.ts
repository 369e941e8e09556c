// The accessibility element the tracker last reported under the pointer on
// this display. Reports arrive out of order across displays, so an older
// sequence number never replaces a newer one; while a gesture runs the
// element stays as it was.
import { useCallback, useRef, useState } from 'react';
import type { AccessibilityElementChanged } from '../captureClient';
import type { UiElementInfo } from '../types';
import type { SelectionStore } from '../useSelectionStore';

export function useHoveredElement(displayId: string, store: SelectionStore) {
  const [element, setElement] = useState<UiElementInfo | null>(null);
  const sequence = useRef(-Infinity);

  const report = useCallback(
    (payload: AccessibilityElementChanged) => {
      if (payload.displayId !== displayId || !(payload.sequence > sequence.current)) return;
      if (store.current().interaction.kind !== 'idle') return;
      sequence.current = payload.sequence;
      // The same element again keeps its object, so nothing that depends on it runs again.
      setElement((current) => (payload.element && current && payload.element.id === current.id ? current : (payload.element ?? null)));
    },
    [displayId, store],
  );

  return { element, report };
}
