import { describe, expect, it } from 'vitest';
import { SAMPLES } from '../annotations/testing/fixtures';
import type { Annotation } from '../annotations';
import { optionSections } from './toolOptionsModel';

const a = (name: keyof typeof SAMPLES, changes: object = {}) => ({ ...SAMPLES[name], ...changes }) as Annotation;

describe('tool options sections', () => {
  it.each<[string, Parameters<typeof optionSections>, ReturnType<typeof optionSections>]>([
    ['the rectangle tool', ['rectangle', undefined, false], ['stroke', 'colors', 'opacity']],
    ['a selected rectangle', ['select', a('rectangle'), false], ['stroke', 'colors', 'opacity', 'shape']],
    ['a selected arrow with HDR on', ['select', a('arrow'), true], ['hdr', 'stroke', 'colors', 'opacity', 'path']],
    ['a bright arrow with HDR off', ['select', a('arrow', { hdrGain: 2 }), false], ['hdr', 'stroke', 'colors', 'opacity', 'path']],
    ['the number tool', ['number', undefined, false], ['numberStart', 'colors', 'opacity']],
    ['a selected number', ['select', a('number'), false], ['numberStart', 'numberValue', 'colors', 'opacity']],
    ['the tag tool', ['tag', undefined, false], ['fontSize', 'tagSide', 'colors', 'opacity']],
    ['the mosaic tool', ['mosaic', undefined, false], ['mosaic']],
    ['a selected blur', ['select', a('redaction', { mode: 'blur' }), false], ['blur']],
    ['a selected solid cover', ['select', a('redaction', { mode: 'solid' }), false], ['colors']],
    ['the blur tool, reached from the mosaic options', ['blur', undefined, false], ['mosaic', 'blur']],
    ['the solid cover tool, reached from the mosaic options', ['solid', undefined, false], ['mosaic', 'colors']],
    ['the highlight tool without HDR', ['highlight', undefined, false], []],
    ['the highlight tool with HDR', ['highlight', undefined, true], ['hdr']],
    ['a legacy highlight', ['select', a('highlight', { mode: undefined }), false], ['colors', 'opacity']],
    ['select with nothing selected', ['select', undefined, false], null],
    ['crop', ['crop', undefined, false], null],
    ['the QR tool', ['qr', undefined, false], null],
  ])('%s', (_name, args, expected) => {
    expect(optionSections(...args)).toEqual(expected);
  });
});
