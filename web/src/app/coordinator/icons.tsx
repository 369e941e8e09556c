// The coordinator's small row and privacy glyphs.
import MousePointerClick from 'lucide-react/icons/mouse-pointer-click';
import ScreenShare from 'lucide-react/icons/screen-share';
import ShieldCheck from 'lucide-react/icons/shield-check';

const GLYPH = { size: 15, strokeWidth: 1.75, 'aria-hidden': true, focusable: 'false' } as const;

export const ScreenGlyph = () => <ScreenShare {...GLYPH} />;
export const ElementGlyph = () => <MousePointerClick {...GLYPH} />;
export const PrivacyGlyph = () => <ShieldCheck {...GLYPH} size={13} />;
