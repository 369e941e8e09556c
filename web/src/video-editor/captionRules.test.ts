import { describe, expect, it } from 'vitest';
import {
  applyCaptionResult,
  captionsOf,
  editCaptionText,
  editCaptionTimes,
  mergeWithNext,
  replaceInCaptions,
  setCaptionsVisible,
  splitCaption,
} from './captionRules';
import { clip, project } from './testProject';
import type { CaptionResult, VideoEditEffect, VideoEditProject } from './types';

const ids = () => {
  let n = 0;
  return () => `id-${++n}`;
};
const ready = (cues: CaptionResult['cues']): CaptionResult => ({ schemaVersion: 1, status: 'ready', cues });
const timed = (p: VideoEditProject) => captionsOf(p).map((c) => [c.startMs, c.endMs, c.text]);

function caption(id: string, startMs: number, endMs: number, text: string): VideoEditEffect {
  return {
    id,
    kind: 'text',
    startMs,
    endMs,
    text,
    rect: { x: 0.08, y: 0.78, width: 0.84, height: 0.14 },
    color: '#FFFFFFFF',
    backgroundColor: '#000000FF',
    fontScale: 0.045,
    visible: true,
    anchor: 'canvas',
  };
}

describe('applying a recognition result', () => {
  it('cuts cues to the audible clips, maps them through the clip rate and styles them as captions', () => {
    const base = project({
      clips: [clip('a', 0, 2000, { mutedRoles: ['microphone'] }), clip('b', 2000, 6000, { rate: 2 }), clip('c', 6000, 8000, { volume: 0 }), clip('d', 8000, 10_000)],
    });
    const next = applyCaptionResult(
      base,
      ready([
        { startMs: 500, endMs: 3000, text: ' hello ' },
        { startMs: 5900, endMs: 8500, text: 'world' },
      ]),
      'en-US',
      'microphone',
      ids(),
    );
    // b plays at 2x from output 2000, d from output 6000; the 100 ms of b under
    // the second cue last 50 ms and are dropped.
    expect(timed(next)).toEqual([
      [2000, 2500, 'hello'],
      [6000, 6500, 'world'],
    ]);
    expect(captionsOf(next)[0]).toEqual({ ...caption('caption-en-id-1', 2000, 2500, 'hello') });
    expect(next.revision).toBe(base.revision + 1);
  });

  it('drops pieces under 100 ms, names the language and replaces earlier captions', () => {
    const base = project({ overlays: [caption('caption-en-old', 0, 1000, 'old')], clips: [clip('a', 0, 5000), clip('b', 5000, 10_000)] });
    const next = applyCaptionResult(base, ready([{ startMs: 4950, endMs: 6000, text: '你好' }]), 'zh-CN', 'microphone', ids());
    expect(captionsOf(next).map((c) => [c.id, c.startMs, c.endMs])).toEqual([['caption-zh-id-1', 5000, 6000]]);
  });

  it.each<[string, CaptionResult]>([
    ['no cues', ready([])],
    ['a blank text', ready([{ startMs: 0, endMs: 1000, text: '  ' }])],
    ['a control character', ready([{ startMs: 0, endMs: 1000, text: 'a\tb' }])],
    ['a text over 200 code points', ready([{ startMs: 0, endMs: 1000, text: '字'.repeat(201) }])],
    ['a fractional time', ready([{ startMs: 0.5, endMs: 1000, text: 'a' }])],
    ['an end past the source', ready([{ startMs: 0, endMs: 10_001, text: 'a' }])],
    ['an empty range', ready([{ startMs: 1000, endMs: 1000, text: 'a' }])],
    [
      'a cue starting before the previous ends',
      ready([
        { startMs: 0, endMs: 1000, text: 'a' },
        { startMs: 999, endMs: 2000, text: 'b' },
      ]),
    ],
    ['another status', { schemaVersion: 1, status: 'noSpeech', cues: [{ startMs: 0, endMs: 1000, text: 'a' }] }],
  ])('applies nothing for %s', (_case, result) => {
    const base = project({ overlays: [caption('caption-en-keep', 0, 500, 'keep')] });
    expect(applyCaptionResult(base, result, 'en-US', 'microphone', ids())).toBe(base);
  });

  it('applies nothing when every piece falls in a clip that mutes the role', () => {
    const base = project({ clips: [clip('a', 0, 2000, { mutedRoles: ['microphone'] }), clip('b', 2000, 10_000)] });
    expect(applyCaptionResult(base, ready([{ startMs: 0, endMs: 1000, text: 'a' }]), 'en-US', 'microphone', ids())).toBe(base);
  });

  it('keeps a line feed inside a cue', () => {
    const next = applyCaptionResult(project(), ready([{ startMs: 0, endMs: 1000, text: 'one\ntwo' }]), 'en-US', 'microphone', ids());
    expect(timed(next)).toEqual([[0, 1000, 'one\ntwo']]);
  });
});

describe('merging with the next caption', () => {
  it.each<[string, string, number, string | null]>([
    ['english 900 ms apart joins with a space', 'caption-en-', 900, 'first second'],
    ['english 1,000 ms apart still joins', 'caption-en-', 1000, 'first second'],
    ['english 1,200 ms apart is refused', 'caption-en-', 1200, null],
    ['chinese joins without a space', 'caption-zh-', 900, 'firstsecond'],
  ])('%s', (_case, prefix, gap, merged) => {
    const base = project({ overlays: [caption(`${prefix}2`, 1000 + gap, 3000 + gap, 'second'), caption(`${prefix}1`, 0, 1000, 'first')] });
    const next = mergeWithNext(base, `${prefix}1`);
    if (merged === null) expect(next).toBe(base);
    else expect(timed(next)).toEqual([[0, 3000 + gap, merged]]);
  });

  it('refuses for the last caption', () => {
    const base = project({ overlays: [caption('caption-en-1', 0, 1000, 'only')] });
    expect(mergeWithNext(base, 'caption-en-1')).toBe(base);
  });
});

describe('splitting at the text cursor', () => {
  const base = project({ overlays: [caption('caption-zh-a', 1000, 2000, 'abcd efgh')] });

  it.each<[string, number | null, [number, number, string][]]>([
    ['at the cursor, time shared by the text', 4, [[1000, 1444, 'abcd'], [1444, 2000, 'efgh']]],
    ['in the middle without a cursor', null, [[1000, 1444, 'abcd'], [1444, 2000, 'efgh']]],
  ])('%s', (_case, position, expected) => {
    const next = splitCaption(base, 'caption-zh-a', position, ids());
    expect(timed(next)).toEqual(expected);
    expect(captionsOf(next).map((c) => c.id)).toEqual(['caption-zh-a', 'caption-zh-id-1']);
  });

  it.each<[string, VideoEditProject, number]>([
    ['at the start of the text', base, 0],
    ['in a blank run at the end', project({ overlays: [caption('caption-en-a', 0, 1000, 'abc   ')] }), 3],
    ['leaving a part under 100 ms', project({ overlays: [caption('caption-en-a', 0, 150, 'ab')] }), 1],
  ])('refuses %s', (_case, p, position) => {
    expect(splitCaption(p, captionsOf(p)[0]?.id ?? '', position, ids())).toBe(p);
  });
});

describe('editing captions', () => {
  const base = project({ overlays: [caption('caption-en-1', 0, 1000, 'one'), caption('caption-en-2', 2000, 3000, 'two')] });

  it.each<[string, (p: VideoEditProject) => VideoEditProject]>([
    ['a text that changes nothing', (p) => editCaptionText(p, 'caption-en-1', 'one')],
    ['a blank text', (p) => editCaptionText(p, 'caption-en-1', ' ')],
    ['a text with a tab', (p) => editCaptionText(p, 'caption-en-1', 'a\tb')],
    ['times that overlap the next caption', (p) => editCaptionTimes(p, 'caption-en-1', 0, 2100)],
    ['times past the output', (p) => editCaptionTimes(p, 'caption-en-2', 2000, 10_100)],
    ['a blank replacement', (p) => replaceInCaptions(p, 'o', ' ')],
    ['a term found nowhere', (p) => replaceInCaptions(p, 'zz', 'y')],
    ['showing captions already shown', (p) => setCaptionsVisible(p, true)],
  ])('refuses %s', (_case, change) => {
    expect(change(base)).toBe(base);
  });

  it('replaces every occurrence in every caption', () => {
    expect(timed(replaceInCaptions(base, 'o', '0'))).toEqual([
      [0, 1000, '0ne'],
      [2000, 3000, 'tw0'],
    ]);
  });
});
