import { describe, expect, it } from 'vitest';
import {
  activeVersion,
  addVersion,

  duplicateVersion,
  ensureVersions,
  fitFullScreen,
  removeVersion,
  sanitizeVersionName,
  selectVersion,
  setSafeArea,
  updateActiveVersion,
  updateVersion,
  versionsOf,
  VERTICAL_CAPTION_STYLE,
  STANDARD_CAPTION_STYLE,
} from './outputVersions';
import { croppedSize } from './croppedSize';
import { project } from './testProject';
import type { VideoEditProject } from './types';

function counterIds() {
  let n = 0;
  return () => `v${++n}`;
}

const CURRENT = 'Current version';

function withVersions(count: number): VideoEditProject {
  const ids = counterIds();
  let p = ensureVersions(project(), CURRENT, ids);
  for (let i = 1; i < count; i++) p = addVersion(p, 'square', `Square ${i}`, ids);
  return p;
}

const summary = (p: VideoEditProject) => ({
  active: p.activeOutputId,
  versions: versionsOf(p).map((v) => `${v.id}:${v.name}:${v.canvas.widthPixels}x${v.canvas.heightPixels}`),
});

describe('version names', () => {
  it.each([
    ['a name is trimmed', '  Landscape  ', 'Landscape'],
    ['61 ASCII characters keep the first 60', 'a'.repeat(61), 'a'.repeat(60)],
    ['only spaces', '     ', 'Output'],
    ['30 two-byte characters fit exactly', 'é'.repeat(30), 'é'.repeat(30)],
    ['a two-byte character that would pass 60 bytes is left out', `${'a'.repeat(59)}é`, 'a'.repeat(59)],
    ['control characters are skipped', 'Demo\u0007\nCut', 'DemoCut'],
    ['only control characters', '\u0001\u0002', 'Output'],
    ['a four-byte character counts four bytes', `${'a'.repeat(57)}😀`, 'a'.repeat(57)],
  ])('%s', (_name, input, expected) => {
    expect(sanitizeVersionName(input)).toBe(expected);
  });
});

describe('cropped size', () => {
  it.each([
    ['the full frame', { width: 1, height: 1 }, { width: 1920, height: 1080 }],
    ['an odd floor is made even', { width: 0.333, height: 0.333 }, { width: 638, height: 358 }],
    ['never below 2 pixels', { width: 0.0001, height: 0.0001 }, { width: 2, height: 2 }],
  ])('%s', (_name, size, expected) => {
    expect(croppedSize(project({ crop: { x: 0, y: 0, ...size } }))).toEqual(expected);
  });
});

describe('version operations', () => {
  it('gives a project without versions one "Current version" at the cropped size, once', () => {
    const start = project({ crop: { x: 0.1, y: 0.1, width: 0.5, height: 0.5 } });
    const ensured = ensureVersions(start, CURRENT, counterIds());
    expect(summary(ensured)).toEqual({ active: 'v1', versions: ['v1:Current version:960x540'] });
    expect(ensured.revision).toBe(start.revision + 1);
    expect(activeVersion(ensured)).toMatchObject({
      canvas: { preset: 'original', padding: 0, contentMode: 'fit', background: { kind: 'solid', color: '#111827FF', secondaryColor: '#334155FF', angleDegrees: 135 } },
      cameraAnchor: 'content',
      shortcutAnchor: 'canvas',
    });
    expect(ensureVersions(ensured, CURRENT, counterIds())).toBe(ensured);
  });

  it.each([
    ['landscape16x9', 1920, 1080],
    ['portrait9x16', 1080, 1920],
    ['square', 1080, 1080],
    ['portrait4x5', 1080, 1350],
    ['custom', 1920, 1080],
  ] as const)('adds a %s version at %ix%i with padding and makes it active', (preset, width, height) => {
    const added = addVersion(withVersions(1), preset, 'New', () => 'new');
    expect(activeVersion(added)?.canvas).toMatchObject({ preset, widthPixels: width, heightPixels: height, padding: 0.04 });
    expect(versionsOf(added)).toHaveLength(2);
  });

  it('stops adding and duplicating at 8 versions', () => {
    const full = withVersions(8);
    expect(versionsOf(full)).toHaveLength(8);
    expect(addVersion(full, 'square', 'Ninth')).toBe(full);
    expect(duplicateVersion(full)).toBe(full);
  });

  it('duplicates the active version with " Copy" under a new identifier', () => {
    const p = withVersions(2);
    const copy = duplicateVersion(selectVersion(p, 'v1'), () => 'copy');
    expect(summary(copy)).toEqual({ active: 'copy', versions: ['v1:Current version:1920x1080', 'v2:Square 1:1080x1080', 'copy:Current version Copy:1920x1080'] });
    const long = updateVersion(p, 'v2', (v) => ({ ...v, name: 'n'.repeat(58) }));
    expect(activeVersion(duplicateVersion(long, () => 'c'))?.name).toBe(`${'n'.repeat(58)} C`);
  });

  it.each([
    ['the active one: the first remaining becomes active', 'v3', 'v3', 'v1'],
    ['another one: the active one stays', 'v3', 'v1', 'v3'],
    ['the first while it is active', 'v1', 'v1', 'v2'],
  ])('removes %s', (_name, active, removed, expected) => {
    const p = selectVersion(withVersions(3), active);
    const next = removeVersion(p, removed);
    expect(versionsOf(next).map((v) => v.id)).not.toContain(removed);
    expect(next.activeOutputId).toBe(expected);
  });

  it('never removes the last version or one that does not exist', () => {
    const one = withVersions(1);
    expect(removeVersion(one, 'v1')).toBe(one);
    const two = withVersions(2);
    expect(removeVersion(two, 'missing')).toBe(two);
  });

  it('leaves the project as it is for a select of the active or a missing version and a change with the same JSON', () => {
    const p = withVersions(2);
    expect(selectVersion(p, 'v2')).toBe(p);
    expect(selectVersion(p, 'missing')).toBe(p);
    expect(updateVersion(p, 'v1', (v) => ({ ...v, canvas: { ...v.canvas } }))).toBe(p);
    expect(selectVersion(p, 'v1')).toMatchObject({ activeOutputId: 'v1', revision: p.revision + 1 });
  });

  it('creates "Current version" for a change of the active version on a project without versions, in one revision', () => {
    const start = project();
    const next = updateActiveVersion(start, (v) => ({ ...v, canvas: { ...v.canvas, padding: 0.1 } }), CURRENT, counterIds());
    expect(next.revision).toBe(start.revision + 1);
    expect(activeVersion(next)).toMatchObject({ name: CURRENT, canvas: { padding: 0.1 } });
  });

  it('refuses a change of the active version that the project check refuses', () => {
    const p = withVersions(1);
    expect(updateActiveVersion(p, (v) => ({ ...v, canvas: { ...v.canvas, padding: 0.5 } }), CURRENT)).toBe(p);
    const scaled = updateActiveVersion(p, (v) => ({ ...v, canvas: { ...v.canvas, contentMode: 'manual', manualScale: 2, offsetX: 0.3 } }), CURRENT);
    expect(activeVersion(updateActiveVersion(scaled, fitFullScreen, CURRENT))?.canvas).toMatchObject({ contentMode: 'fit', manualScale: 1, offsetX: 0, offsetY: 0 });
  });

  it.each([
    ['verticalVideo', VERTICAL_CAPTION_STYLE],
    ['squareSocial', STANDARD_CAPTION_STYLE],
    ['none', STANDARD_CAPTION_STYLE],
  ] as const)('sets the %s guide with its caption style', (safeArea, style) => {
    const next = setSafeArea(withVersions(1), safeArea, CURRENT);
    expect(activeVersion(next)).toMatchObject({ canvas: { safeArea }, captionStyle: style });
  });
});
