import { describe, expect, it } from 'vitest';
import { shownTools } from './creatorTools';
import { roleIncluded, toggleCamera, toggleRole } from './mediaSources';
import { changePointerStyle, needsMouseData, turnOffMouseEffects } from './mouseEffects';
import { clip, interactionLayer, project, SESSION_ID, zoom } from './testProject';
import type { VideoEditProject, VideoInteractionEvent } from './types';

describe('an audio role switch', () => {
  it.each<[string, string[][], boolean, string[][]]>([
    ['mutes everywhere while one clip plays it', [['microphone'], []], true, [['microphone'], ['microphone']]],
    ['unmutes everywhere once every clip mutes it', [['microphone'], ['system', 'microphone']], false, [[], ['system']]],
  ])('%s', (_case, muted, included, after) => {
    const base = project({ clips: muted.map((roles, i) => clip(`c${i}`, i * 5000, (i + 1) * 5000, { mutedRoles: roles as never })) });
    expect(roleIncluded(base, 'microphone')).toBe(included);
    expect(toggleRole(base, 'microphone').clips.map((c) => c.mutedRoles)).toEqual(after);
  });
});

describe('the camera switch', () => {
  const withCamera = project({
    source: { ...project().source, camera: { path: `/data/recordings/${SESSION_ID}/camera.mp4`, durationMs: 10_000, widthPixels: 1280, heightPixels: 720 } },
    camera: { visible: true, rect: { x: 0.7, y: 0.7, width: 0.25, height: 0.25 }, shape: 'rounded' },
  });

  it('hides and shows the camera layer, offering the style tool only while it shows', () => {
    const hidden = toggleCamera(withCamera);
    expect([hidden.camera?.visible, toggleCamera(hidden).camera?.visible]).toEqual([false, true]);
    const tools = (p: VideoEditProject) => shownTools({ project: p, events: [], rejectedRanges: [] }).map((t) => t.id);
    expect(tools(withCamera)).toContain('appearance');
    expect(tools(hidden)).not.toContain('appearance');
    expect(tools(hidden)).toContain('camera');
  });
});

describe('missing mouse data', () => {
  const layer = interactionLayer(0, 10_000);
  it.each<[string, VideoEditProject, boolean]>([
    ['a following zoom', project({ overlays: [layer, zoom('z', 0, 1000, { followCursor: true })] }), true],
    ['a visible layer', project({ overlays: [layer] }), true],
    ['a hidden layer and steady zooms', project({ overlays: [{ ...layer, visible: false }, zoom('z', 0, 1000)] }), false],
  ])('keeps the banner for %s: %s', (_case, p, shown) => {
    expect(needsMouseData(p, true)).toBe(shown);
    expect(needsMouseData(p, false)).toBe(false);
  });

  it('is set aside in one edit', () => {
    const base = project({ overlays: [layer, zoom('z', 0, 1000, { followCursor: true })] });
    const next = turnOffMouseEffects(base);
    expect(next.revision).toBe(base.revision + 1);
    expect(needsMouseData(next, true)).toBe(false);
    expect(turnOffMouseEffects(next)).toBe(next);
  });
});

describe('the pointer style', () => {
  const base = project({ overlays: [interactionLayer(0, 10_000)] });
  it.each([
    ['hides the cursor with the layer', { visible: false }, { visible: false, cursorVisible: false }],
    ['gives a picked colour full alpha', { cursorColor: '#12ab9c' }, { cursorColor: '#12AB9CFF' }],
    ['keeps the size on its tenth', { cursorSize: 1.2000001 }, { cursorSize: 1.2 }],
  ])('%s', (_case, style, expected) => {
    expect(changePointerStyle(base, style).overlays[0]).toMatchObject(expected);
  });

  it('refuses a size outside the layer range', () => {
    expect(changePointerStyle(base, { cursorSize: 3.5 })).toBe(base);
  });
});

describe('the creator rail', () => {
  const cursor: VideoInteractionEvent = { kind: 'cursor', timestampMs: 0 };
  it.each<[string, VideoEditProject, VideoInteractionEvent[], number, string[]]>([
    ['a silent screen recording', project({ source: { ...project().source, audioTracks: [] } }), [], 0, ['focus', 'versions']],
    ['system audio only', project({ source: { ...project().source, audioTracks: [{ sourceTrackIndex: 1, role: 'system' }] } }), [], 0, ['captions', 'focus', 'versions']],
    ['a microphone, a restylable cursor and retakes', project({ overlays: [interactionLayer(0, 10_000)] }), [cursor], 2, ['captions', 'audio', 'focus', 'appearance', 'versions', 'retakes']],
    ['a cursor already in the picture', project({ overlays: [interactionLayer(0, 10_000)] }), [{ ...cursor, cursorRendering: 'source' }], 0, ['captions', 'audio', 'focus', 'versions']],
  ])('for %s', (_case, p, events, ranges, tools) => {
    const rejectedRanges = Array.from({ length: ranges }, (_, i) => ({ id: `r${i}`, startMs: 0, endMs: 100 }));
    expect(shownTools({ project: p, events, rejectedRanges }).map((t) => t.id)).toEqual(tools);
  });
});
