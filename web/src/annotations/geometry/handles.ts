export type CompassHandle = 'northWest' | 'north' | 'northEast' | 'east' | 'southEast' | 'south' | 'southWest' | 'west';
export type PointHandle = 'start' | 'end';
export type HandleName = CompassHandle | PointHandle | 'bend' | 'size' | 'move';

export const COMPASS_HANDLES: readonly CompassHandle[] = ['northWest', 'north', 'northEast', 'east', 'southEast', 'south', 'southWest', 'west'];

export function isCompass(h: HandleName): h is CompassHandle {
  return (COMPASS_HANDLES as readonly string[]).includes(h);
}

/** Which edges a compass handle moves. */
export function handleEdges(h: CompassHandle) {
  return {
    west: h === 'west' || h.includes('West'),
    east: h === 'east' || h.includes('East'),
    north: h.includes('north'),
    south: h.includes('south'),
  };
}
