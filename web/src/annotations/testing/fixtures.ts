import type { Annotation, AnnotationDocument, CapturedImageResult } from '../model/types';
import { newDocument } from '../model/document';

export function image(widthPixels = 1000, heightPixels = 1000, scaleFactor = 1): CapturedImageResult {
  return {
    sessionId: '0f8fad5b-d9cb-469f-a165-70867728950e',
    sourcePath: '/tmp/capture.png',
    widthPixels,
    heightPixels,
    scaleFactor,
    target: { kind: 'region', displayId: '1', rectPoints: { x: 0, y: 0, width: widthPixels, height: heightPixels } },
  };
}

const style = { color: '#ff315f', opacity: 1, strokeWidth: 0.006 };

/** One valid annotation of each kind, for tables that go over all kinds. */
export const SAMPLES = {
  arrow: { id: 'arrow', kind: 'arrow', start: { x: 0.1, y: 0.1 }, end: { x: 0.4, y: 0.3 }, ...style },
  line: { id: 'line', kind: 'line', start: { x: 0.1, y: 0.5 }, end: { x: 0.4, y: 0.5 }, ...style },
  measurement: { id: 'measurement', kind: 'measurement', start: { x: 0.2, y: 0.6 }, end: { x: 0.5, y: 0.6 }, ...style },
  rectangle: { id: 'rectangle', kind: 'rectangle', rect: { x: 0.1, y: 0.1, width: 0.2, height: 0.1 }, ...style },
  ellipse: { id: 'ellipse', kind: 'ellipse', rect: { x: 0.5, y: 0.5, width: 0.2, height: 0.2 }, ...style },
  pen: { id: 'pen', kind: 'pen', points: [{ x: 0.1, y: 0.1 }, { x: 0.2, y: 0.2 }], ...style },
  mosaicStroke: { id: 'mosaicStroke', kind: 'mosaicStroke', points: [{ x: 0.3, y: 0.3 }, { x: 0.4, y: 0.3 }], diameter: 0.04, strength: 12 },
  text: { id: 'text', kind: 'text', origin: { x: 0.1, y: 0.8 }, text: 'Hello', fontSize: 0.06, textLayout: 'inline', ...style },
  tag: { id: 'tag', kind: 'tag', anchor: { x: 0.5, y: 0.2 }, direction: 'right', text: 'Tag', fontSize: 0.06, textLayout: 'inline', color: '#22c7f2', opacity: 1 },
  qr: { id: 'qr', kind: 'qr', origin: { x: 0.7, y: 0.7 }, data: 'https://example.com', size: 0.16, ...style },
  number: { id: 'number', kind: 'number', center: { x: 0.8, y: 0.1 }, value: 1, ...style, strokeWidth: 0.025 },
  redaction: { id: 'redaction', kind: 'redaction', rect: { x: 0.6, y: 0.3, width: 0.1, height: 0.1 }, mode: 'mosaic', strength: 12, color: '#000000', colorSpace: 'srgb' },
  highlight: { id: 'highlight', kind: 'highlight', rect: { x: 0.3, y: 0.4, width: 0.2, height: 0.1 }, mode: 'spotlight', color: '#ff315f', opacity: 1 },
} satisfies Record<string, Annotation>;

export function documentWith(annotations: Annotation[], selectedId: string | null = null, img = image()): AnnotationDocument {
  return { ...newDocument(img), annotations, selectedId };
}
