// One module per icon: the package's index pulls in every icon it has.
import ArrowDownToLine from 'lucide-react/icons/arrow-down-to-line';
import ArrowUpRight from 'lucide-react/icons/arrow-up-right';
import Check from 'lucide-react/icons/check';
import ChevronDown from 'lucide-react/icons/chevron-down';
import Copy from 'lucide-react/icons/copy';
import Crop from 'lucide-react/icons/crop';
import Ellipse from 'lucide-react/icons/ellipse';
import Ellipsis from 'lucide-react/icons/ellipsis';
import FileDown from 'lucide-react/icons/file-down';
import Film from 'lucide-react/icons/film';
import Focus from 'lucide-react/icons/focus';
import Folder from 'lucide-react/icons/folder';
import Highlighter from 'lucide-react/icons/highlighter';
import Image from 'lucide-react/icons/image';
import Mic from 'lucide-react/icons/mic';
import Network from 'lucide-react/icons/network';
import Pencil from 'lucide-react/icons/pencil';
import Pin from 'lucide-react/icons/pin';
import Play from 'lucide-react/icons/play';
import QrCode from 'lucide-react/icons/qr-code';
import RectangleHorizontal from 'lucide-react/icons/rectangle-horizontal';
import Redo2 from 'lucide-react/icons/redo-2';
import RotateCw from 'lucide-react/icons/rotate-cw';
import Share from 'lucide-react/icons/share';
import Square from 'lucide-react/icons/square';
import Tag from 'lucide-react/icons/tag';
import Trash2 from 'lucide-react/icons/trash-2';
import Undo2 from 'lucide-react/icons/undo-2';
import Video from 'lucide-react/icons/video';
import X from 'lucide-react/icons/x';
import type { LucideIcon } from 'lucide-react';
import type { ReactNode, SVGProps } from 'react';

const SIZE = 20;
const STROKE = 1.75;

const SVG_PROPS = {
  width: SIZE,
  height: SIZE,
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: STROKE,
  strokeLinecap: 'round',
  strokeLinejoin: 'round',
  className: 'editor-icon annotation-icon',
  'aria-hidden': true,
  focusable: 'false',
} satisfies SVGProps<SVGSVGElement>;

type Drawing = { lucide: LucideIcon; filled?: boolean } | { own: ReactNode };

// Glyphs that no library icon draws as described are our own outlines.
const OWN = {
  blur: (
    <g strokeDasharray="0 3">
      <path d="M6 4h12" />
      <path d="M3 8h18" />
      <path d="M3 12h15" />
      <path d="M6 16h15" />
      <path d="M9 20h6" />
    </g>
  ),
  pause: (
    <g strokeWidth={3}>
      <path d="M8 5v14" />
      <path d="M16 5v14" />
    </g>
  ),
  mosaic: (
    <>
      <g fill="currentColor" stroke="none">
        <rect x="6" y="6" width="4" height="4" />
        <rect x="14" y="6" width="4" height="4" />
        <rect x="10" y="10" width="4" height="4" />
        <rect x="6" y="14" width="4" height="4" />
        <rect x="14" y="14" width="4" height="4" />
        <rect x="10" y="2.5" width="4" height="3.5" />
        <rect x="10" y="18" width="4" height="3.5" />
      </g>
      <path d="M3 7V3h4" />
      <path d="M21 17v4h-4" />
    </>
  ),
  text: (
    <>
      <path d="M6 5h12" />
      <path d="M12 5v12" />
      <path d="M5 20h14" />
    </>
  ),
  line: <path d="M5 19 19 5" />,
  measure: (
    <>
      <path d="M4 12h16" />
      <path d="M4 8v8" />
      <path d="M20 8v8" />
    </>
  ),
  number: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M10.5 9.5 12.5 8v8" />
      <path d="M10.5 16h4" />
    </>
  ),
} satisfies Record<string, ReactNode>;

const DRAWINGS = {
  audio: { lucide: Mic },
  camera: { lucide: Video },
  focus: { lucide: Focus },
  blur: { own: OWN.blur },
  chevronDown: { lucide: ChevronDown },
  film: { lucide: Film },
  folder: { lucide: Folder },
  image: { lucide: Image },
  pause: { own: OWN.pause },
  play: { lucide: Play, filled: true },
  trash: { lucide: Trash2 },
  copy: { lucide: Copy },
  share: { lucide: Share },
  rectangle: { lucide: RectangleHorizontal },
  ellipse: { lucide: Ellipse },
  arrow: { lucide: ArrowUpRight },
  pen: { lucide: Pencil },
  mosaic: { own: OWN.mosaic },
  text: { own: OWN.text },
  structure: { lucide: Network },
  tag: { lucide: Tag },
  more: { lucide: Ellipsis, filled: true },
  pin: { lucide: Pin },
  scroll: { lucide: FileDown },
  undo: { lucide: Undo2 },
  redo: { lucide: Redo2 },
  download: { lucide: ArrowDownToLine },
  cancel: { lucide: X },
  check: { lucide: Check },
  line: { own: OWN.line },
  measure: { own: OWN.measure },
  number: { own: OWN.number },
  highlight: { lucide: Highlighter },
  solid: { lucide: Square, filled: true },
  crop: { lucide: Crop },
  rotate: { lucide: RotateCw },
  qr: { lucide: QrCode },
} satisfies Record<string, Drawing>;

export type EditorIconName = keyof typeof DRAWINGS;

export const EDITOR_ICON_NAMES = Object.keys(DRAWINGS) as EditorIconName[];

/**
 * One glyph of the shared icon set: 20 by 20 pixels on a 24 unit box, drawn in
 * the current text colour and hidden from assistive technology. An unknown
 * name draws nothing in the same box, so a layout never shifts.
 */
export function EditorIcon({ name }: { name: EditorIconName | (string & {}) }) {
  const drawing: Drawing | undefined = Object.hasOwn(DRAWINGS, name) ? DRAWINGS[name as EditorIconName] : undefined;
  if (drawing && 'lucide' in drawing) {
    const Glyph = drawing.lucide;
    return <Glyph {...SVG_PROPS} size={SIZE} fill={drawing.filled ? 'currentColor' : 'none'} data-icon={name} />;
  }
  return (
    <svg {...SVG_PROPS} data-icon={drawing ? name : undefined}>
      {drawing?.own}
    </svg>
  );
}
