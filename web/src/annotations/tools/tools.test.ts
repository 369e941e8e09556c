import type { Annotation, AnnotationDocument, Point } from '../model/types';
import { SAMPLES, documentWith } from '../testing/fixtures';
import { estimateText } from '../geometry/text';
import { reducePointer } from './pointer';
import { TOOLBAR_TOOLS, TOOLS, toolOfAnnotation } from './registry';
import { commitQrInput, commitTextDraft } from './textEditing';
import { defaultToolOptions, initialStyle, newAnnotationGain, readTextFontSize, writeTextFontSize, TEXT_FONT_SIZE_KEY } from './toolState';
import type { Modifiers, ToolContext, ToolName, ToolOptions, ToolPointerEvent, ToolStep } from './types';
import { IDLE, screenPoint } from './types';

const NONE: Modifiers = { shift: false, option: false, control: true };

type Script = Array<[ToolPointerEvent['type'], Point, Partial<Omit<ToolPointerEvent, 'type' | 'point'>>?]>;

/**
 * Plays pointer events on an image shown at `zoom` screen px per image px,
 * feeding each commit back as the document, and returns every step.
 */
function play(tool: ToolName, doc: AnnotationDocument, script: Script, overrides: Partial<ToolContext> = {}) {
  let state = IDLE;
  let document = doc;
  let ids = 0;
  const steps: ToolStep[] = [];
  const zoom = overrides.zoom ?? 1;
  for (const [type, point, extra] of script) {
    const ctx: ToolContext = {
      document,
      tool,
      style: initialStyle(null, null),
      options: defaultToolOptions(0.06),
      sequence: new Set(),
      zoom,
      editorOpen: false,
      spaceHeld: false,
      newId: () => `new-${++ids}`,
      measure: estimateText,
      ...overrides,
    };
    const step = reducePointer(state, {
      type,
      pointerId: 1,
      point,
      screen: screenPoint(point.x * doc.image.widthPixels * zoom, point.y * doc.image.heightPixels * zoom),
      button: 0,
      modifiers: NONE,
      time: 0,
      ...extra,
    }, ctx);
    steps.push(step);
    state = step.state;
    document = step.commit ?? step.select ?? document;
  }
  return { steps, document, commits: steps.filter((s) => s.commit).length };
}

const empty = () => documentWith([]);
const drag = (from: Point, to: Point, mods: Partial<Modifiers> = {}): Script => [
  ['down', from, { modifiers: { ...NONE, ...mods } }],
  ['move', to, { modifiers: { ...NONE, ...mods } }],
  ['up', to, { modifiers: { ...NONE, ...mods } }],
];

describe('tool descriptors', () => {
  it('the toolbar offers the tools in order, each with a label key and icon', () => {
    expect(TOOLBAR_TOOLS.map((t) => t.id)).toEqual(['rectangle', 'ellipse', 'number', 'arrow', 'pen', 'mosaic', 'text', 'tag', 'measurement', 'highlight', 'qr', 'crop']);
    for (const t of Object.values(TOOLS)) expect(t.labelKey).toBe(`annotation.tool.${t.id}`);
    expect(TOOLBAR_TOOLS.every((t) => t.icon !== null)).toBe(true);
  });

  it.each<[Annotation, ToolName]>([
    [SAMPLES.redaction, 'mosaic'],
    [{ ...SAMPLES.redaction, mode: 'blur' }, 'blur'],
    [SAMPLES.mosaicStroke, 'mosaic'],
    [SAMPLES.line, 'line'],
  ])('an annotation of kind %s shows the %s options', (a, tool) => {
    expect(toolOfAnnotation(a)).toBe(tool);
  });
});

describe('drawing tools', () => {
  it('a click without drag adds nothing, clears the selection and switches to select', () => {
    const { steps, commits } = play('rectangle', documentWith([SAMPLES.arrow], 'arrow'), [
      ['down', { x: 0.8, y: 0.8 }],
      ['up', { x: 0.8, y: 0.8 }],
    ]);
    expect(commits).toBe(0);
    expect(steps[1]).toMatchObject({ switchToSelect: true, closePopovers: true, select: { selectedId: null } });
  });

  it('an arrow moved 2 screen pixels is no drag; at 4 it is', () => {
    const twoPx = play('arrow', empty(), drag({ x: 0.5, y: 0.5 }, { x: 0.502, y: 0.5 }));
    expect(twoPx.steps[2]).toMatchObject({ switchToSelect: true });
    const fourPx = play('arrow', empty(), drag({ x: 0.5, y: 0.5 }, { x: 0.504, y: 0.5 }), { zoom: 1 });
    // 4 px is a drag, but 0.004 of the image is too short a line to keep.
    expect(fourPx.commits).toBe(0);
    expect(fourPx.steps[2]?.switchToSelect).toBeUndefined();
  });

  it('a kept arrow is one undo step with the current style and a new id', () => {
    const { document, commits } = play('arrow', empty(), drag({ x: 0.2, y: 0.2 }, { x: 0.5, y: 0.6 }));
    expect(commits).toBe(1);
    expect(document.annotations).toEqual([
      { id: 'new-1', kind: 'arrow', start: { x: 0.2, y: 0.2 }, end: { x: 0.5, y: 0.6 }, color: '#ff315f', colorSpace: 'srgb', opacity: 1, strokeWidth: 0.006, hdrGain: 1 },
    ]);
    expect(document.selectedId).toBe('new-1');
  });

  it.each<[ToolName, Partial<Modifiers>, Point, Record<string, unknown>]>([
    ['rectangle', { shift: true }, { x: 0.3, y: 0.2 }, { rect: { x: 0.1, y: 0.1, width: expect.closeTo(0.2, 12), height: expect.closeTo(0.2, 12) } }],
    ['ellipse', { option: true }, { x: 0.2, y: 0.15 }, { rect: { x: expect.closeTo(0, 12), y: expect.closeTo(0.05, 12), width: expect.closeTo(0.2, 12), height: expect.closeTo(0.1, 12) } }],
    ['measurement', {}, { x: 0.4, y: 0.12 }, { start: { x: 0.1, y: 0.1 }, end: { x: 0.4, y: 0.1 } }],
    ['line', { shift: true }, { x: 0.3, y: 0.31 }, { end: { x: expect.closeTo(0.1 + Math.hypot(0.2, 0.21) / Math.SQRT2, 12), y: expect.closeTo(0.1 + Math.hypot(0.2, 0.21) / Math.SQRT2, 12) } }],
    ['solid', {}, { x: 0.3, y: 0.3 }, { mode: 'solid', strength: 1, color: '#ff315f', colorSpace: 'srgb' }],
    ['highlight', {}, { x: 0.3, y: 0.3 }, { mode: 'spotlight', opacity: 1, hdrGain: 1 }],
  ])('%s with %j', (tool, mods, to, expected) => {
    const { document } = play(tool, empty(), drag({ x: 0.1, y: 0.1 }, to, mods));
    expect(document.annotations[0]).toMatchObject(expected);
  });

  // A busy page may see the press and the release with no move between them, or
  // only a move part of the way: the shape still ends where the button came up.
  it.each<[string, Script, Record<string, unknown>]>([
    ['no move seen', [['down', { x: 0.1, y: 0.1 }], ['up', { x: 0.5, y: 0.4 }]], { rect: { x: 0.1, y: 0.1, width: expect.closeTo(0.4, 12), height: expect.closeTo(0.3, 12) } }],
    ['a move half way', [['down', { x: 0.1, y: 0.1 }], ['move', { x: 0.3, y: 0.25 }], ['up', { x: 0.5, y: 0.4 }]], { rect: { x: 0.1, y: 0.1, width: expect.closeTo(0.4, 12), height: expect.closeTo(0.3, 12) } }],
  ])('a rectangle ends at the release with %s', (_name, script, expected) => {
    const { document, commits } = play('rectangle', empty(), script);
    expect(commits).toBe(1);
    expect(document.annotations[0]).toMatchObject(expected);
  });

  it('cancel discards the draft', () => {
    const { commits, steps } = play('pen', empty(), [
      ['down', { x: 0.1, y: 0.1 }],
      ['move', { x: 0.3, y: 0.3 }],
      ['cancel', { x: 0.3, y: 0.3 }],
      ['up', { x: 0.3, y: 0.3 }],
    ]);
    expect(commits).toBe(0);
    expect(steps[2]!.preview).toBeNull();
  });

  it('a pen stops gaining points at 100,000 across the document', () => {
    const full = documentWith([{ ...SAMPLES.pen, points: Array.from({ length: 99_999 }, (_, i) => ({ x: (i % 1000) / 1000, y: 0.5 })) }]);
    const { commits } = play('pen', full, drag({ x: 0.1, y: 0.1 }, { x: 0.3, y: 0.3 }));
    expect(commits).toBe(0);
    expect(play('pen', documentWith([]), drag({ x: 0.1, y: 0.1 }, { x: 0.3, y: 0.3 })).commits).toBe(1);
  });

  it('a brush adds points one eighth of its diameter apart, plus the release point', () => {
    // 1000 px image, diameter 0.04 → 40 px → a point every 5 px.
    const xs = [0.102, 0.104, 0.106, 0.108, 0.109];
    const script: Script = [['down', { x: 0.1, y: 0.5 }], ...xs.map((x): Script[number] => ['move', { x, y: 0.5 }]), ['up', { x: 0.109, y: 0.5 }]];
    const { document } = play('mosaic', empty(), script);
    expect(document.annotations[0]).toMatchObject({ kind: 'mosaicStroke', diameter: 0.04, strength: 12, points: [{ x: 0.1 }, { x: 0.106 }, { x: 0.109 }] });
  });

  it('the mosaic box mode draws a mosaic redaction', () => {
    const options: ToolOptions = { ...defaultToolOptions(0.06), mosaicMode: 'rectangle' };
    const { document } = play('mosaic', empty(), drag({ x: 0.1, y: 0.1 }, { x: 0.3, y: 0.3 }), { options });
    expect(document.annotations[0]).toMatchObject({ kind: 'redaction', mode: 'mosaic', strength: 12, color: '#000000', colorSpace: 'srgb' });
  });

  it('snaps the start to the image middle unless Control is held', () => {
    const snapped = play('arrow', empty(), drag({ x: 0.503, y: 0.2 }, { x: 0.8, y: 0.2 }, { control: false }));
    expect(snapped.document.annotations[0]).toMatchObject({ start: { x: 0.5 } });
    expect(snapped.steps[0]!.guides).toEqual([{ axis: 'vertical', position: 0.5 }]);
    const free = play('arrow', empty(), drag({ x: 0.503, y: 0.2 }, { x: 0.8, y: 0.2 }, { control: true }));
    expect(free.document.annotations[0]).toMatchObject({ start: { x: 0.503 } });
  });
});

describe('step numbers', () => {
  it('counts up within a sequence, restarts with a fresh one, and stops at 9999', () => {
    let doc = empty();
    const sequence = new Set<string>();
    let n = 0;
    const click = (d: AnnotationDocument, seq: Set<string>) => play('number', d, [['down', { x: 0.5, y: 0.5 }]], { sequence: seq, newId: () => `n${++n}` }).steps[0]!;
    for (let i = 0; i < 3; i += 1) {
      const step = click(doc, sequence);
      doc = step.commit!;
      sequence.add(step.sequenceId!);
    }
    expect(doc.annotations.map((a) => (a as { value: number }).value)).toEqual([1, 2, 3]);
    expect(click(doc, new Set()).commit!.annotations[3]).toMatchObject({ value: 1, strokeWidth: 0.025 });
    const full = documentWith([{ ...SAMPLES.number, value: 9999 }]);
    expect(click(full, new Set(['number']))).toMatchObject({ notice: 'annotation.numberLimit' });
    expect(click(full, new Set(['number'])).commit).toBeUndefined();
  });
});

describe('existing annotations', () => {
  const rect = { ...SAMPLES.rectangle, rect: { x: 0.1, y: 0.1, width: 0.2, height: 0.1 } };

  it('a press grabs and moves an annotation with any drawing tool, as one step on release', () => {
    const { document, commits, steps } = play('ellipse', documentWith([rect]), [
      ['down', { x: 0.2, y: 0.15 }, { hit: { annotationId: 'rectangle' } }],
      ['move', { x: 0.3, y: 0.25 }],
      ['up', { x: 0.3, y: 0.25 }],
    ]);
    expect(steps[0]!.select?.selectedId).toBe('rectangle');
    expect(commits).toBe(1);
    expect(document.annotations[0]).toMatchObject({ rect: { x: 0.2, y: 0.2 } });
    const still = play('ellipse', documentWith([rect]), [
      ['down', { x: 0.2, y: 0.15 }, { hit: { annotationId: 'rectangle' } }],
      ['up', { x: 0.2, y: 0.15 }],
    ]);
    expect(still.commits).toBe(0);
  });

  it('a moved annotation snaps its bounds to others unless Control is held', () => {
    const other = { ...SAMPLES.ellipse, rect: { x: 0.5, y: 0.6, width: 0.1, height: 0.1 } };
    const { document } = play('select', documentWith([rect, other]), [
      ['down', { x: 0.2, y: 0.15 }, { hit: { annotationId: 'rectangle' }, modifiers: { ...NONE, control: false } }],
      ['move', { x: 0.397, y: 0.15 }, { modifiers: { ...NONE, control: false } }],
      ['up', { x: 0.397, y: 0.15 }, { modifiers: { ...NONE, control: false } }],
    ]);
    expect((document.annotations[0] as typeof rect).rect.x).toBeCloseTo(0.3, 12);
  });

  it('a press near an arrow’s middle drags its bend; farther away moves it', () => {
    const arrow = { ...SAMPLES.arrow, start: { x: 0.2, y: 0.5 }, end: { x: 0.8, y: 0.5 } };
    const bent = play('select', documentWith([arrow]), [
      ['down', { x: 0.508, y: 0.5 }, { hit: { annotationId: 'arrow' } }],
      ['move', { x: 0.5, y: 0.6 }],
      ['up', { x: 0.5, y: 0.6 }],
    ]);
    expect(bent.document.annotations[0]).toMatchObject({ start: arrow.start, control: { x: 0.5, y: 0.7 } });
    const moved = play('select', documentWith([arrow]), [
      ['down', { x: 0.51, y: 0.5 }, { hit: { annotationId: 'arrow' } }],
      ['move', { x: 0.51, y: 0.6 }],
      ['up', { x: 0.51, y: 0.6 }],
    ]);
    expect(moved.document.annotations[0]).toMatchObject({ start: { x: 0.2, y: 0.6 } });
  });

  it.each([
    [300, true],
    [500, false],
  ])('a second press on a text %i ms later opens it: %s', (delay, opens) => {
    const { steps } = play('select', documentWith([SAMPLES.text]), [
      ['down', { x: 0.12, y: 0.82 }, { hit: { annotationId: 'text' }, time: 1000 }],
      ['up', { x: 0.12, y: 0.82 }, { time: 1050 }],
      ['down', { x: 0.12, y: 0.82 }, { hit: { annotationId: 'text' }, time: 1000 + delay }],
    ]);
    expect(steps[2]!.openText?.id === 'text').toBe(opens);
  });

  it('a spotlight is grabbed only with the select and highlight tools', () => {
    const press: Script = [['down', { x: 0.4, y: 0.45 }, { hit: { annotationId: 'highlight' } }]];
    expect(play('select', documentWith([SAMPLES.highlight]), press).steps[0]!.state.gesture?.type).toBe('move');
    expect(play('highlight', documentWith([SAMPLES.highlight]), press).steps[0]!.state.gesture?.type).toBe('move');
    expect(play('rectangle', documentWith([SAMPLES.highlight]), press).steps[0]!.state.gesture?.type).toBe('draw');
  });

  it('resizing a text by its corner reports the new text size', () => {
    const text = { ...SAMPLES.text, origin: { x: 0.1, y: 0.1 }, fontSize: 0.1, text: 'ab' };
    const { steps } = play('select', documentWith([text], 'text'), [
      ['down', { x: 0.22, y: 0.225 }, { hit: { annotationId: 'text', handle: 'southEast' } }],
      ['move', { x: 0.34, y: 0.35 }],
      ['up', { x: 0.34, y: 0.35 }],
    ]);
    expect(steps[2]).toMatchObject({ textFontSize: 0.2, commit: { annotations: [{ fontSize: 0.2 }] } });
  });
});

describe('text, tag and QR input', () => {
  it('the text tool opens an empty inline draft; an open editor is only committed', () => {
    const step = play('text', empty(), [['down', { x: 0.3, y: 0.4 }]]).steps[0]!;
    expect(step.openText).toEqual({ id: 'new-1', kind: 'text', text: '', fontSize: 0.06, textLayout: 'inline', hdrGain: 1, origin: { x: 0.3, y: 0.4 }, color: '#ff315f', colorSpace: 'srgb', opacity: 1, strokeWidth: 0.006 });
    expect(play('tag', empty(), [['down', { x: 0.3, y: 0.4 }]], { editorOpen: true }).steps[0]).toMatchObject({ commitEditor: true });
    expect(play('tag', empty(), [['down', { x: 0.3, y: 0.4 }]]).steps[0]!.openText).toMatchObject({ kind: 'tag', anchor: { x: 0.3, y: 0.4 }, direction: 'right' });
  });

  it('committing adds non-blank text, and a legacy text edited becomes inline', () => {
    const draft = play('text', empty(), [['down', { x: 0.3, y: 0.4 }]]).steps[0]!.openText!;
    expect(commitTextDraft(empty(), draft, '   ').annotations).toEqual([]);
    expect(commitTextDraft(empty(), draft, 'a\r\nb').annotations[0]).toMatchObject({ text: 'a\nb', textLayout: 'inline' });
    const legacy = { ...SAMPLES.text, textLayout: undefined };
    expect(commitTextDraft(documentWith([legacy]), legacy, 'New').annotations[0]).toMatchObject({ text: 'New', textLayout: 'inline' });
  });

  it('a QR code takes at most 62 UTF-8 bytes and never an HDR gain', () => {
    const style = initialStyle(null, null);
    expect(commitQrInput(empty(), { x: 0.1, y: 0.1 }, 'é'.repeat(32), style, 'q')).toEqual({ notice: 'annotation.qrTooLong' });
    const added = commitQrInput(empty(), { x: 0.1, y: 0.1 }, '  https://example.com  ', style, 'q');
    expect(added?.document?.annotations[0]).toEqual({ id: 'q', kind: 'qr', origin: { x: 0.1, y: 0.1 }, size: 0.16, data: 'https://example.com', color: '#ff315f', colorSpace: 'srgb', opacity: 1, strokeWidth: 0.006 });
  });
});

describe('tool state', () => {
  it.each<[boolean, number | null, string, number | undefined]>([
    [false, null, 'arrow', 1],
    [true, null, 'arrow', 2],
    [true, 1, 'pen', 1.25],
    [true, 3.5, 'highlight', 3.5],
    [true, 3, 'qr', undefined],
    [true, 3, 'redaction', undefined],
  ])('HDR on %s with brightness %s gives a %s the gain %s', (on, brightness, kind, gain) => {
    expect(newAnnotationGain(kind as Annotation['kind'], { ...defaultToolOptions(0.06), hdr: { on, brightness } })).toBe(gain);
  });

  it('the host colour beats the remembered one, which beats the default', () => {
    expect(initialStyle({ hex: '#22C7F2', colorSpace: 'display-p3' }, { hex: '#000000', colorSpace: 'srgb' })).toMatchObject({ color: '#22c7f2', colorSpace: 'display-p3' });
    expect(initialStyle(null, { hex: '#000000', colorSpace: 'srgb' })).toMatchObject({ color: '#000000' });
    expect(initialStyle(null, null)).toEqual({ color: '#ff315f', colorSpace: 'srgb', opacity: 1, strokeWidth: 0.006 });
  });

  it.each([
    ['0.09', 0.09],
    ['0.6', 0.06],
    ['', 0.06],
    ['abc', 0.06],
  ])('a stored text size %j reads as %s', (text, size) => {
    expect(readTextFontSize({ getItem: () => text, setItem: () => {} })).toBe(size);
  });

  it('writes only text sizes in range', () => {
    const setItem = vi.fn();
    writeTextFontSize(0.7, { getItem: () => null, setItem });
    writeTextFontSize(0.04, { getItem: () => null, setItem });
    expect(setItem.mock.calls).toEqual([[TEXT_FONT_SIZE_KEY, '0.04']]);
  });
});

