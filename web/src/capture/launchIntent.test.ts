import { parseLaunchIntent, parseRepeatTarget } from './launchIntent';

const target = { kind: 'region', displayId: 'd1', rectPoints: { x: -10, y: 0.5, width: 200, height: 100 } };
const targetText = encodeURIComponent(JSON.stringify({ ...target, extra: 1, rectPoints: { ...target.rectPoints, z: 3 } }));

describe('parseLaunchIntent', () => {
  it.each<[string, unknown]>([
    ['', { kind: 'default' }],
    ['launch=again', { kind: 'default' }],
    ['launch=repeat', { kind: 'repeat', target: null, issue: 'regionInvalid' }],
    [`launch=repeat&repeatTarget=${targetText}`, { kind: 'repeat', target, issue: null }],
    [`launch=repeat&repeatTarget=${targetText}&repeatIssue=displayChanged`, { kind: 'repeat', target, issue: 'displayChanged' }],
    ['launch=repeat&repeatIssue=missing', { kind: 'repeat', target: null, issue: 'missing' }],
    ['launch=repeat&repeatIssue=bogus', { kind: 'repeat', target: null, issue: 'regionInvalid' }],
    [`launch=repeat&repeatTarget=${targetText}&repeatIssue=bogus`, { kind: 'repeat', target, issue: null }],
  ])('%s', (query, expected) => {
    expect(parseLaunchIntent(new URLSearchParams(query))).toEqual(expected);
  });
});

describe('parseRepeatTarget', () => {
  const rect = (patch: object) => JSON.stringify({ ...target, rectPoints: { ...target.rectPoints, ...patch } });
  it.each<[string, string | null]>([
    ['empty', ''],
    ['missing', null],
    ['not JSON', '{kind:'],
    ['an array', '[]'],
    ['another kind', JSON.stringify({ ...target, kind: 'window' })],
    ['an empty display', JSON.stringify({ ...target, displayId: '' })],
    ['a numeric display', JSON.stringify({ ...target, displayId: 3 })],
    ['no rectangle', JSON.stringify({ kind: 'region', displayId: 'd1' })],
    ['width 0', rect({ width: 0 })],
    ['a negative height', rect({ height: -1 })],
    ['a string x', rect({ x: '1' })],
    ['a non-finite x', rect({ x: 1e999 })],
  ])('refuses %s', (_name, text) => {
    expect(parseRepeatTarget(text)).toBeNull();
  });

  it('keeps only the members it defines', () => {
    expect(parseRepeatTarget(decodeURIComponent(targetText))).toEqual(target);
  });
});
