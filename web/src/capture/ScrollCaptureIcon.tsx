export type ScrollCaptureIconName = 'scroll' | 'up' | 'down' | 'stop';

const PATHS: Record<Exclude<ScrollCaptureIconName, 'stop'>, string[]> = {
  scroll: ['m7 7 3-3 3 3', 'M10 4v12', 'm7 13 3 3 3-3'],
  up: ['m6 10 4-4 4 4', 'M10 6v8'],
  down: ['M10 6v8', 'm6 10 4 4 4-4'],
};

export function ScrollCaptureIcon({ name }: { name: ScrollCaptureIconName }) {
  return (
    <svg
      className="scroll-capture-icon"
      data-scroll-capture-icon={name}
      width={20}
      height={20}
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {name === 'stop' ? (
        <rect x={6} y={6} width={8} height={8} rx={1.5} fill="currentColor" stroke="none" />
      ) : (
        PATHS[name].map((d) => <path key={d} d={d} />)
      )}
    </svg>
  );
}

export { scrollCaptureClient, type ScrollCaptureClient } from './scrollCaptureClient';
