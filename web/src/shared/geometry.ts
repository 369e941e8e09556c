// The plain point and rectangle every view measures with; what unit they hold
// (points of the desktop, pixels, fractions of an image) each user says.
export type Point = { x: number; y: number };
export type Rect = { x: number; y: number; width: number; height: number };
