/** Stand-ins the live view shows where the output computes real pixels. */
export const MOSAIC_TILE = { size: 18, base: '#3d4653', topLeft: '#8995a5', bottomRight: '#697485' } as const;
export const BLUR_PLACEHOLDER = 'rgba(126, 139, 155, 0.78)';
export const REDACTION_OUTLINE = 'rgba(255,255,255,0.7)';
/** Width of invisible hit strokes, in screen pixels whatever the zoom. */
export const HIT_STROKE = 14;
