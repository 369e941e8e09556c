export { ScrollCaptureApp, default } from './ScrollCaptureApp';
export { stitchFrame, emptyStitchState, type StitchState, type StitchResult } from './stitchFrame';
