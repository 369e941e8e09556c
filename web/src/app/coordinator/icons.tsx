// The coordinator's own artwork: the application icon of the drag tile and the
// small row and privacy glyphs.
import MousePointerClick from 'lucide-react/icons/mouse-pointer-click';
import ScreenShare from 'lucide-react/icons/screen-share';
import ShieldCheck from 'lucide-react/icons/shield-check';

export function AppIconArt() {
  return (
    <svg className="app-icon-art" width="48" height="48" viewBox="0 0 48 48" aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id="velmora-icon-face" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#5b8cff" />
          <stop offset="1" stopColor="#7a4dff" />
        </linearGradient>
      </defs>
      <rect x="2" y="2" width="44" height="44" rx="11" fill="url(#velmora-icon-face)" />
      <g fill="none" stroke="#fff" strokeWidth="3" strokeLinecap="round" strokeLinejoin="round">
        <path d="M12 18v-6h6" />
        <path d="M30 12h6v6" />
        <path d="M36 30v6h-6" />
        <path d="M18 36h-6v-6" />
      </g>
      <circle cx="24" cy="24" r="5" fill="#fff" />
    </svg>
  );
}

const GLYPH = { size: 15, strokeWidth: 1.75, 'aria-hidden': true, focusable: 'false' } as const;

export const ScreenGlyph = () => <ScreenShare {...GLYPH} />;
export const ElementGlyph = () => <MousePointerClick {...GLYPH} />;
export const PrivacyGlyph = () => <ShieldCheck {...GLYPH} size={13} />;
