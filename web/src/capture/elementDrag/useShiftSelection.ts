// Whether a selection of elements made by holding Shift runs, and whether
// the element bounds failed during it (the hint then says the selection
// went on as a freehand region). The failure is forgotten when it ends.
import { useEffect, useState } from 'react';
import type { Interaction } from '../selection/selectionState';
import type { ElementDragStatus } from './ElementDragController';

export function useShiftSelection(interaction: Interaction, dragStatus: ElementDragStatus) {
  const active = (interaction.kind === 'drawing' || interaction.kind === 'pending') && interaction.elementDrag?.input === 'shift';
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (!active) setFailed(false);
    else if (dragStatus === 'fallback') setFailed(true);
  }, [active, dragStatus]);
  return { active, failed };
}
