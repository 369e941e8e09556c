import { useEffect, useState } from 'react';

export type DisplayRange = 'hdr' | 'sdr' | 'unknown';

function current(): DisplayRange {
  if (typeof matchMedia !== 'function') return 'unknown';
  if (matchMedia('(dynamic-range: high)').matches) return 'hdr';
  // An engine that does not know the feature matches neither query.
  return matchMedia('(dynamic-range: standard)').matches ? 'sdr' : 'unknown';
}

/** The display's dynamic range, followed live as the window moves between displays. */
export function useDisplayRange(): DisplayRange {
  const [range, setRange] = useState<DisplayRange>(current);
  useEffect(() => {
    if (typeof matchMedia !== 'function') return;
    const query = matchMedia('(dynamic-range: high)');
    const update = () => setRange(current());
    query.addEventListener?.('change', update);
    return () => query.removeEventListener?.('change', update);
  }, []);
  return range;
}
