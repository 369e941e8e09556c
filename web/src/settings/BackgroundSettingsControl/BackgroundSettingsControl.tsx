import { useId } from 'react';
import { useI18n } from '../../i18n';
import {
  BACKGROUND_PRESETS,
  BACKGROUND_SIZES,
  GRADIENT_ANGLES,
  WINDOW_FRAMES,
  backgroundLayout,
  gradientLine,
  matchesPreset,
  normalizedBackground,
  pickedColor,
  presetValue,
  wellColor,
  windowButtons,
  frameTheme,
  withKind,
  type Background,
  type BackgroundKind,
} from './backgroundLayout';
import './BackgroundSettingsControl.css';

export type BackgroundSettingsControlProps = {
  value: Background;
  allowTransparent: boolean;
  transparentDisabled?: boolean;
  compact?: boolean;
  hideTitle?: boolean;
  disabled?: boolean;
  onChange: (value: Background) => void;
};

const SAMPLE = { width: 640, height: 400 };

/** A vector preview of a background around a sample page, laid out like the real output. */
export function BackgroundPreview({ value, small = false }: { value: Background; small?: boolean }) {
  const { t } = useI18n();
  const id = useId().replace(/:/g, '');
  const b = normalizedBackground(value);
  const layout = backgroundLayout(SAMPLE.width, SAMPLE.height, b);
  const W = layout.outputWidthPixels;
  const H = layout.outputHeightPixels;
  const p = layout.paddingPixels;
  const tb = layout.titleBarHeightPixels;
  const line = gradientLine(W, H, b.angleDegrees);
  const fill = b.kind === 'gradient' ? `url(#g${id})` : b.kind === 'transparent' ? `url(#c${id})` : b.color.slice(0, 7);
  const theme = frameTheme(b);
  const page = (
    <g>
      <rect width={SAMPLE.width} height={SAMPLE.height} fill="#ffffff" />
      <rect width={SAMPLE.width} height={44} fill="#eef0f3" />
      <rect y={44} width={116} height={SAMPLE.height - 44} fill="#f6f7f9" />
      <line x1={116} y1={44} x2={116} y2={SAMPLE.height} stroke="#e1e4e8" />
      {[20, 38, 56].map((cx) => (
        <circle key={cx} cx={cx} cy={22} r={5} fill="#c9ced6" />
      ))}
      <rect x={140} y={130} width={460} height={30} rx={6} fill="#fff3c4" />
      <text x={156} y={108} fontSize={26} fontWeight={600} fill="#1f2937">
        {t('settings.background.sampleTitle')}
      </text>
      {(['capture', 'highlight', 'share'] as const).map((k, i) => (
        <g key={k}>
          <text x={176} y={164 + i * 64} fontSize={20} fill="#374151">
            ✓ {t(`settings.background.sample.${k}`)}
          </text>
          <rect x={176} y={176 + i * 64} width={i === 1 ? 180 : 300} height={8} rx={4} fill="#e5e7eb" />
        </g>
      ))}
    </g>
  );
  return (
    <svg className={small ? 'background-preview background-preview--small' : 'background-preview'} viewBox={`0 0 ${W} ${H}`} aria-hidden="true">
      <defs>
        <linearGradient id={`g${id}`} gradientUnits="userSpaceOnUse" x1={line.x0} y1={line.y0} x2={line.x1} y2={line.y1}>
          <stop offset={0} stopColor={b.color.slice(0, 7)} />
          <stop offset={1} stopColor={b.secondaryColor.slice(0, 7)} />
        </linearGradient>
        <pattern id={`c${id}`} width={48} height={48} patternUnits="userSpaceOnUse">
          <rect width={48} height={48} fill="#ffffff" />
          <rect width={24} height={24} fill="#dfe4ea" />
          <rect x={24} y={24} width={24} height={24} fill="#dfe4ea" />
        </pattern>
        <filter id={`b${id}`}>
          <feGaussianBlur stdDeviation={layout.backgroundBlurPixels} />
        </filter>
        <filter id={`s${id}`} x="-20%" y="-20%" width="140%" height="140%">
          <feDropShadow dx={0} dy={layout.shadowOffsetYPixels} stdDeviation={layout.shadowBlurPixels / 2} floodOpacity={0.34} />
        </filter>
        <clipPath id={`k${id}`}>
          <rect x={p} y={p} width={SAMPLE.width} height={SAMPLE.height + tb} rx={layout.cornerRadiusPixels} />
        </clipPath>
      </defs>
      {b.kind !== 'original' && <rect width={W} height={H} fill={fill} />}
      {b.kind === 'blur' && (
        <g filter={`url(#b${id})`} transform={`translate(${W / 2} ${H / 2}) scale(${Math.max(W / SAMPLE.width, H / SAMPLE.height)}) translate(${-SAMPLE.width / 2} ${-SAMPLE.height / 2})`}>
          {page}
        </g>
      )}
      {layout.shadowBlurPixels > 0 && <rect x={p} y={p} width={SAMPLE.width} height={SAMPLE.height + tb} rx={layout.cornerRadiusPixels} fill="#ffffff" filter={`url(#s${id})`} />}
      <g clipPath={`url(#k${id})`}>
        {tb > 0 && (
          <g transform={`translate(${p} ${p})`}>
            <rect width={SAMPLE.width} height={tb} fill={theme.background.slice(0, 7)} />
            <rect y={tb - 1} width={SAMPLE.width} height={1} fill={theme.border.slice(0, 7)} />
            {windowButtons(tb, SAMPLE.width).map((button) => (
              <circle key={button.color} cx={button.x} cy={button.y} r={button.radius} fill={button.color} />
            ))}
          </g>
        )}
        <g transform={`translate(${p} ${p + tb})`}>{page}</g>
      </g>
    </svg>
  );
}

function ColorWell({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="background-control__field">
      <span>{label}</span>
      <input
        type="color"
        value={wellColor(value)}
        onChange={(e) => {
          const stored = pickedColor(e.target.value);
          if (stored) onChange(stored);
        }}
      />
    </label>
  );
}

/** Edits a screenshot background; every value it hands out is already normalised. */
export function BackgroundSettingsControl({ value, allowTransparent, transparentDisabled = false, compact = false, hideTitle = false, disabled = false, onChange }: BackgroundSettingsControlProps) {
  const { t } = useI18n();
  const b = normalizedBackground(value);
  const change = (next: Background) => onChange(normalizedBackground(next));
  const offerTransparent = allowTransparent && !transparentDisabled;
  const kinds: BackgroundKind[] = ['original', ...(offerTransparent ? (['transparent'] as const) : []), 'solid', 'gradient', 'blur'];
  const select = <K extends keyof Background>(key: K, labelKey: Parameters<typeof t>[0], options: readonly { value: string; label: string }[]) => (
    <label className="background-control__field">
      <span>{t(labelKey)}</span>
      <select
        value={String(b[key] ?? 'none')}
        onChange={(e) => {
          const raw = e.target.value;
          change({ ...b, [key]: key === 'angleDegrees' ? Number(raw) : raw });
        }}
      >
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
  const sizes = BACKGROUND_SIZES.map((s) => ({ value: s, label: t(`settings.background.size.${s}`) }));
  return (
    <fieldset className={compact ? 'background-control background-control--compact' : 'background-control'} aria-label={t('settings.background.title')} disabled={disabled}>
      {!hideTitle && !compact && <legend>{t('settings.background.title')}</legend>}
      <div className="background-control__presets" role="group" aria-label={t('settings.background.presets')}>
        {BACKGROUND_PRESETS.map((preset) => (
          <button key={preset.id} type="button" className="background-control__preset" aria-pressed={matchesPreset(b, preset.changes)} onClick={() => change(presetValue(preset.changes))}>
            <BackgroundPreview value={presetValue(preset.changes)} small />
            <span>{t(preset.labelKey)}</span>
          </button>
        ))}
      </div>
      {!compact && (
        <figure className="background-control__figure">
          <BackgroundPreview value={b} />
          <figcaption>{t('settings.background.preview')}</figcaption>
        </figure>
      )}
      <div className="background-control__fields">
        <label className="background-control__field">
          <span>{t('settings.background.style')}</span>
          <select value={b.kind} onChange={(e) => change(withKind(b, e.target.value as BackgroundKind))}>
            {kinds.map((k) => (
              <option key={k} value={k}>
                {t(`settings.background.${k}`)}
              </option>
            ))}
          </select>
        </label>
        {(b.kind === 'solid' || b.kind === 'gradient') && <ColorWell label={t('settings.background.primaryColor')} value={b.color} onChange={(color) => change({ ...b, color })} />}
        {b.kind === 'gradient' && (
          <>
            <ColorWell label={t('settings.background.secondaryColor')} value={b.secondaryColor} onChange={(secondaryColor) => change({ ...b, secondaryColor })} />
            {select('angleDegrees', 'settings.background.angle', GRADIENT_ANGLES.map((a) => ({ value: String(a), label: `${a}°` })))}
          </>
        )}
        {b.kind !== 'original' && select('padding', 'settings.background.padding', sizes)}
        {b.kind !== 'original' && b.kind !== 'transparent' && (
          <>
            {select('windowFrame', 'delivery.windowFrame', WINDOW_FRAMES.map((f) => ({ value: f, label: t(`delivery.frame.${f}`) })))}
            {select('cornerRadius', 'settings.background.cornerRadius', sizes)}
            <label className="background-control__switch">
              <input type="checkbox" role="switch" checked={b.shadow} onChange={(e) => change({ ...b, shadow: e.target.checked })} />
              <span>{t('settings.background.shadow')}</span>
            </label>
          </>
        )}
      </div>
      {offerTransparent && <p className="background-control__hint">{t('settings.background.transparentHint')}</p>}
    </fieldset>
  );
}
