import { describe, expect, it } from 'vitest';
import { image, SAMPLES } from '../testing/fixtures';
import { newDocument } from '../model/document';
import type { Annotation } from '../model/types';
import { DEFAULT_BACKGROUND } from '../../settings/BackgroundSettingsControl/backgroundLayout';
import { base64ToBytes, bytesToBase64, BASE64_SLICE_BYTES } from './base64';
import { smallerSize } from './smallerCopy';
import { PROJECT_INVALID, PROJECT_SOURCE_UNAVAILABLE, editProjectJson, editProjectPayload, readEditProject, sourceFormat, type EditProjectInput } from './editProject';

const img = { ...image(400, 300), contentEdges: [{ axis: 'vertical' as const, position: 0.5, start: 0, end: 1 }] };
const input = (changes: Partial<EditProjectInput> = {}): EditProjectInput => ({
  document: { ...newDocument(img), annotations: [SAMPLES.rectangle as Annotation], selectedId: 'rectangle' },
  sourceUrl: 'asset://localhost/capture.png',
  capturedSourceUrl: 'asset://localhost/capture.png',
  format: 'png',
  background: { ...DEFAULT_BACKGROUND, kind: 'solid', padding: 'small', windowFrame: 'dark' },
  windowBackground: { removeBackground: true, keepShadow: false },
  ...changes,
});

describe('edit project', () => {
  it('writes the members in the order the native reader expects', () => {
    const project = JSON.parse(editProjectJson(input()));
    expect(Object.keys(project)).toEqual(['schemaVersion', 'source', 'document', 'export']);
    expect(project.source).toEqual({ format: 'png', kind: 'region', widthPixels: 400, heightPixels: 300, colorSpace: 'srgb', contentEdges: img.contentEdges });
    expect(project.document.selectedId).toBeNull();
    expect(Object.keys(project.export.background)).toEqual(['windowFrame', 'kind', 'color', 'secondaryColor', 'angleDegrees', 'padding', 'cornerRadius', 'shadow']);
    expect(Object.keys(JSON.parse(editProjectJson(input({ background: DEFAULT_BACKGROUND }))).export.background)[0]).toBe('kind');
  });

  it('reads back what it wrote, without the selection', () => {
    const opened = readEditProject(JSON.parse(editProjectJson(input())), img);
    expect(opened.document.annotations).toEqual([SAMPLES.rectangle]);
    expect(opened.document.selectedId).toBeNull();
    expect(opened).toMatchObject({ format: 'png', background: { kind: 'solid', windowFrame: 'dark' }, windowBackground: { removeBackground: true, keepShadow: false } });
  });

  const written = () => JSON.parse(editProjectJson(input()));
  it.each<[string, (p: any) => void]>([
    ['another schema version', (p) => (p.schemaVersion = 3)],
    ['another width', (p) => (p.source.widthPixels = 401)],
    ['another kind', (p) => (p.source.kind = 'window')],
    ['another colour space', (p) => (p.source.colorSpace = 'display-p3')],
    ['a HEIC source', (p) => (p.source.format = 'heic')],
    ['broken content edges', (p) => (p.source.contentEdges = [{ axis: 'diagonal' }])],
    ['an unknown padding', (p) => (p.export.background.padding = 'huge')],
    ['an infinite angle', (p) => (p.export.background.angleDegrees = null)],
    ['a window background without keepShadow', (p) => delete p.export.windowBackground.keepShadow],
    ['an invalid annotation', (p) => (p.document.annotations = [{ kind: 'rectangle' }])],
    ['no document', (p) => delete p.document],
  ])('refuses %s', (_name, spoil) => {
    const project = written();
    spoil(project);
    expect(() => readEditProject(project, img)).toThrow(PROJECT_INVALID);
  });

  it.each([
    ['data:image/png;base64,AAAA', '/c.jpg', 'png'],
    ['data:image/jpg;base64,AAAA', '/c.png', 'jpeg'],
    ['asset://x', '/c.JPEG', 'jpeg'],
    ['asset://x', '/c.png', 'png'],
  ] as const)('source %s of %s is %s', (url, path, format) => {
    expect(sourceFormat(url, path)).toBe(format);
  });

  it('carries the bytes of a source made in the editor, and refuses one it cannot decode', () => {
    expect(editProjectPayload(input()).sourceBytes).toBeNull();
    expect(editProjectPayload(input({ sourceUrl: 'data:image/png;base64,iVBORw0K' })).sourceBytes).toBe('iVBORw0K');
    expect(() => editProjectPayload(input({ sourceUrl: 'blob:xyz' }))).toThrow(PROJECT_SOURCE_UNAVAILABLE);
  });
});

describe('Base64 slices', () => {
  it.each([0, 1, 2, BASE64_SLICE_BYTES - 1, BASE64_SLICE_BYTES, BASE64_SLICE_BYTES * 2 + 1])('%i bytes survive a round trip as one padded text', (n) => {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 7 + 3) & 0xff);
    const text = bytesToBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    expect(base64ToBytes(text)).toEqual(bytes);
  });
});

describe('smaller copy size', () => {
  it.each([
    [5, 5, 10, { width: 1, height: 1 }],
    [1000, 501, 50, { width: 500, height: 251 }],
    [20000, 20000, 90, null],
  ])('%i × %i at %i %%', (w, h, scale, expected) => {
    expect(smallerSize(w, h, scale)).toEqual(expected);
  });
});
