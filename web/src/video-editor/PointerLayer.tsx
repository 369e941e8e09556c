// The recorded pointer and shortcuts over the preview: the cursor arrow, the
// dwell marker, the click marker and the key caps of the interaction layer.
import { Fragment, type ReactElement } from 'react';
import { useStageSize } from './EffectsStage';
import { isDarkColour, keyCapLabel, type PointerLayerState } from './pointerLayer';
import type { VideoEditEffect } from './types';

const CURSOR_PATH = 'M1 1 10 34 17 24 28 41 34 37 23 20 34 18Z';

export type PointerLayerProps = {
  layer: VideoEditEffect;
  state: PointerLayerState;
  /** What this stage draws: the pointer marks, the shortcut, or both. */
  pointer: boolean;
  shortcut: boolean;
  testId?: string;
};

const str = (value: unknown, fallback: string) => (typeof value === 'string' && value !== '' ? value : fallback);

export function PointerLayer({ layer, state, pointer, shortcut, testId }: PointerLayerProps): ReactElement {
  const { element, size } = useStageSize();
  const cursorSize = Number(layer.cursorSize) > 0 ? Number(layer.cursorSize) : 1;
  const cursorHeight = 0.032 * size.height * cursorSize;
  const cursorWidth = (cursorHeight * 34) / 42;
  const mark = cursorHeight * 0.6;
  const clickColor = str(layer.clickColor, '#68A8FF');
  const cursorColor = str(layer.cursorColor, '#FFFFFF');
  const at = (p: { x: number; y: number }) => ({ x: p.x * size.width, y: p.y * size.height });
  const cursor = state.cursor ? at(state.cursor) : null;
  const click = state.click ? { ...at(state.click), p: state.click.progress, right: state.click.right } : null;

  const clickMark = () => {
    if (!click || layer.clickVisible === false) return null;
    const style = str(layer.clickStyle, 'ring');
    const fade = 1 - click.p;
    const centre = click.right ? <circle cx={click.x} cy={click.y} r={mark * 0.3} fill="#fff" /> : null;
    if (style === 'dot')
      return (
        <g data-mark="click-dot">
          <circle cx={click.x} cy={click.y} r={mark * 0.4} fill={clickColor} opacity={0.9 * fade} />
          {centre}
        </g>
      );
    if (style === 'pulse')
      return (
        <g data-mark="click-pulse">
          <circle cx={click.x} cy={click.y} r={mark * (1.7 - 0.5 * click.p)} fill={clickColor} opacity={0.6 * fade} />
          {centre}
        </g>
      );
    return (
      <g data-mark="click-ring">
        <circle cx={click.x} cy={click.y} r={mark * (1 + 2.2 * click.p)} fill="none" stroke={clickColor} strokeWidth={mark * 0.25} opacity={0.85 * fade} />
        {centre}
      </g>
    );
  };

  const dwellMark = () => {
    if (!cursor || !state.dwelling || layer.dwellVisible !== true) return null;
    if (str(layer.dwellStyle, 'halo') === 'spotlight')
      return (
        <path
          data-mark="dwell-spotlight"
          fillRule="evenodd"
          fill="rgba(0, 0, 0, 0.45)"
          d={`M0 0H${size.width}V${size.height}H0Z M${cursor.x - mark * 3} ${cursor.y}a${mark * 3} ${mark * 3} 0 1 0 ${mark * 6} 0a${mark * 3} ${mark * 3} 0 1 0 ${-mark * 6} 0Z`}
        />
      );
    return <circle data-mark="dwell-halo" cx={cursor.x} cy={cursor.y} r={mark * 1.6} fill="none" stroke={clickColor} strokeWidth={mark * 0.3} opacity={0.7} />;
  };

  const drawsCursor = cursor && layer.cursorVisible !== false && !state.cursor?.inVideo;
  return (
    <div ref={element} className="video-editor__pointer-layer" data-testid={testId} aria-hidden="true">
      {pointer && size.width > 0 ? (
        <svg width={size.width} height={size.height} viewBox={`0 0 ${size.width} ${size.height}`}>
          {dwellMark()}
          {clickMark()}
          {drawsCursor ? (
            <svg
              data-mark="cursor"
              x={cursor.x}
              y={cursor.y}
              width={cursorWidth}
              height={cursorHeight}
              viewBox="0 0 34 42"
              overflow="visible"
              style={layer.cursorShadow === true ? { filter: 'drop-shadow(0 1px 2px rgba(0, 0, 0, 0.5))' } : undefined}
            >
              <path d={CURSOR_PATH} fill={cursorColor} stroke={isDarkColour(cursorColor) ? '#ffffffe6' : '#090c12e6'} strokeWidth={2} />
            </svg>
          ) : null}
        </svg>
      ) : null}
      {shortcut && state.keys && layer.shortcutVisible !== false ? (
        <div className={`video-editor__shortcut video-editor__shortcut--${str(layer.shortcutStyle, 'dark')}`} data-mark="shortcut" style={{ fontSize: `${size.height * 0.03}px` }}>
          {state.keys.map((key, index) => (
            <Fragment key={`${index}-${key}`}>
              {index > 0 ? <span className="video-editor__shortcut-plus">+</span> : null}
              <kbd>{keyCapLabel(key)}</kbd>
            </Fragment>
          ))}
        </div>
      ) : null}
    </div>
  );
}
