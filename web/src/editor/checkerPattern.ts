// The checkerboard shown where a transparent background lets nothing through.
import type { CSSProperties } from 'react';

export const CHECKER: CSSProperties = {
  backgroundColor: '#ffffff',
  backgroundImage: 'linear-gradient(45deg, #dfe4ea 25%, transparent 25%, transparent 75%, #dfe4ea 75%), linear-gradient(45deg, #dfe4ea 25%, transparent 25%, transparent 75%, #dfe4ea 75%)',
  backgroundSize: '16px 16px',
  backgroundPosition: '0 0, 8px 8px',
};
