import { render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { arrowHead, shapeGeometry } from './EffectsStage';
import { EditorPreview } from './EditorPreview';
import { buildFollowPlan } from './followPlan';
import { newVersion, withSafeArea } from './outputVersions';
import { project } from './testProject';
import { outputSpans, type OutputInteractionEvents } from './timeMapping';
import { interactionLayer } from './testProject';
import type { VideoEditEffect, VideoEditProject } from './types';

describe('effect sizes', () => {
  const layer = { width: 1000, height: 500 };
  it.each<[string, Partial<VideoEditEffect>, number, number, number]>([
    // [name, effect, one source pixel shown, stroke, disc]
    ['a stroke share of the smaller side', { strokeWidth: 0.01 }, 0.5, 5, 40],
    ['at least one source pixel', { strokeWidth: 0.0001 }, 2, 2, 56],
    ['a missing stroke width is one source pixel', {}, 1, 1, 40],
  ])('%s', (_name, effect, px, stroke, disc) => {
    expect(shapeGeometry({ id: 'e', kind: 'rectangle', startMs: 0, endMs: 1, ...effect }, layer, px)).toEqual({ stroke, disc });
  });

  it('puts the arrow head tip on the end, 6 strokes long and 5.2 wide', () => {
    const [tip, left, right] = arrowHead({ x: 0, y: 0.5 }, { x: 0.5, y: 0.5 }, layer, 10);
    expect(tip).toEqual([500, 250]);
    expect(left[0]).toBeCloseTo(440);
    expect(right[0]).toBeCloseTo(440);
    expect(Math.abs(left[1] - right[1])).toBeCloseTo(52);
  });
});

describe('the effects stage in the preview', () => {
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(960);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(540);
  });
  afterEach(() => vi.restoreAllMocks());

  const text = (id: string, extra: Partial<VideoEditEffect> = {}): VideoEditEffect => ({
    kind: 'text',
    id,
    startMs: 1_000,
    endMs: 3_000,
    text: 'Hello\nthere',
    rect: { x: 0.1, y: 0.1, width: 0.5, height: 0.2 },
    fontScale: 0.05,
    color: '#FFFFFFFF',
    backgroundColor: '#000000CC',
    anchor: 'content',
    visible: true,
    ...extra,
  });

  function show(p: VideoEditProject, playheadMs: number, events: OutputInteractionEvents | null = null) {
    render(
      <EditorPreview
        project={p}
        mediaUrl="asset://localhost/a.mp4"
        cameraUrl={null}
        spans={outputSpans(p.clips)}
        playheadMs={playheadMs}
        followPlan={buildFollowPlan([], [], p.crop, [])}
        events={events}
        video={createRef<HTMLVideoElement>()}
        playing={false}
        status="ready"
        onReady={() => {}}
        onMediaError={() => {}}
        onToggle={() => {}}
        onRetry={() => {}}
      />,
    );
  }
  const kinds = (testId: string) => [...screen.getByTestId(testId).querySelectorAll('[data-kind]')].map((e) => e.getAttribute('data-kind'));

  it('draws the effects in force in the export order, texts at their size', () => {
    const overlays: VideoEditEffect[] = [
      text('t1'),
      { kind: 'number', id: 'n', startMs: 0, endMs: 5_000, center: { x: 0.5, y: 0.5 }, value: 3, color: '#FF3B30FF' },
      { kind: 'rectangle', id: 'r', startMs: 0, endMs: 5_000, rect: { x: 0, y: 0, width: 0.5, height: 0.5 }, strokeWidth: 0.01, color: '#00FF00FF' },
      { kind: 'arrow', id: 'a', startMs: 4_000, endMs: 5_000, start: { x: 0, y: 0 }, end: { x: 1, y: 1 }, color: '#FFFFFFFF' },
      text('hidden', { visible: false }),
    ];
    show(project({ overlays }), 2_000);
    expect(kinds('preview-effects')).toEqual(['rectangle', 'number', 'text']);
    const shown = screen.getByText(/Hello/);
    expect(shown.textContent).toBe('Hello\nthere');
    // 5 % of the 540 px layer; 4 × 6 source pixels at 540 / 1080 px each.
    expect(shown.style.fontSize).toBe('27px');
    expect(shown.style.padding).toBe('2px 3px');
    expect(screen.getByTestId('preview-effects').querySelector('rect')?.getAttribute('stroke-width')).toBe('5.4');
  });

  it('moves a caption to the canvas stage with the version caption style', () => {
    const base = project({ overlays: [text('caption-en-1')] });
    const version = withSafeArea('verticalVideo')(newVersion(base, 'portrait9x16', 'Portrait', () => 'v1'));
    show({ ...base, outputVersions: [version], activeOutputId: 'v1' }, 1_500);
    expect(kinds('preview-effects')).toEqual([]);
    expect(kinds('preview-canvas-texts')).toEqual(['text']);
    expect(screen.getByText(/Hello/).style.top).toBe('70%');
  });

  it('holds a freeze frame over the video while the freeze lasts', () => {
    const freeze: VideoEditEffect = { kind: 'freeze', id: 'f', startMs: 500, endMs: 1_500, sourceTimeMs: 500 };
    show(project({ overlays: [freeze] }), 1_000);
    expect(screen.getByTestId('preview-freeze')).toBeTruthy();
  });

  it('draws the recorded pointer, click and keys of the interaction layer', () => {
    const events: OutputInteractionEvents = {
      cursor: [{ kind: 'cursor', timestampMs: 900, outputMs: 900, x: 0.5, y: 0.5 }],
      click: [{ kind: 'click', timestampMs: 900, outputMs: 900, x: 0.5, y: 0.5, button: 'left' }],
      shortcut: [{ kind: 'shortcut', timestampMs: 900, outputMs: 900, keys: ['Command', 'Shift', 'K'] }],
    };
    show(project({ overlays: [interactionLayer(0, 5_000)] }), 1_000, events);
    const layer = screen.getByTestId('preview-pointer');
    expect(layer.querySelector('[data-mark="cursor"]')).not.toBeNull();
    expect(layer.querySelector('[data-mark="click-ring"]')).not.toBeNull();
    expect(layer.querySelector('[data-mark="shortcut"]')?.textContent).toBe('Super+Shift+K');
  });
});
