import { parseRoute, viewName } from './routes';

const target = { kind: 'region', displayId: 'd1', rectPoints: { x: -10, y: 0.5, width: 200, height: 100 } };
const targetText = encodeURIComponent(JSON.stringify({ ...target, extra: 1, rectPoints: { ...target.rectPoints, z: 3 } }));

describe('parseRoute', () => {
  it.each<[string, unknown]>([
    ['', { kind: 'coordinator' }],
    ['?view=nowhere', { kind: 'coordinator' }],
    ['?view=capture&prewarm=1', { kind: 'prewarm' }],
    ['?view=recording-control', { kind: 'recording-control' }],
    ['?view=recording-border', { kind: 'recording-border' }],
    ['?view=capture', { kind: 'error', message: 'route.captureDisplayMissing' }],
    ['?view=capture&displayId=', { kind: 'error', message: 'route.captureDisplayMissing' }],
    ['?view=scroll-capture', { kind: 'error', message: 'route.scrollingCaptureMissing' }],
    ['?view=scroll-capture&sessionId=s1', { kind: 'scroll-capture', sessionId: 's1' }],
    ['?view=history', { kind: 'history', quick: false }],
    ['?view=history&quick=1', { kind: 'history', quick: true }],
    ['?view=settings', { kind: 'settings' }],
    ['?view=history-editor', { kind: 'error', message: 'route.historyItemMissing' }],
    ['?view=history-editor&historyId=h1', { kind: 'history-editor', historyId: 'h1' }],
    ['?view=pin&historyId=', { kind: 'error', message: 'route.pinnedScreenshotMissing' }],
    ['?view=pin&historyId=h2', { kind: 'pin', historyId: 'h2' }],
  ])('%s', (search, expected) => {
    expect(parseRoute(search)).toEqual(expected);
  });

  it.each<[string, object]>([
    ['', { initialWorkflow: 'screenshot', initialTextCapture: false }],
    ['&workflow=text', { initialWorkflow: 'screenshot', initialTextCapture: true }],
    ['&workflow=recording', { initialWorkflow: 'recording', initialTextCapture: false }],
    ['&workflow=other', { initialWorkflow: 'screenshot', initialTextCapture: false }],
  ])('capture with workflow "%s"', (workflow, expected) => {
    expect(parseRoute(`?view=capture&displayId=7${workflow}`)).toEqual({
      kind: 'capture',
      props: {
        displayId: '7',
        captureSessionId: null,
        launchIntent: { kind: 'default' },
        forceFrozenFrame: false,
        opaqueWindow: false,
        layerSurface: false,
        initialDisplayId: null,
        ...expected,
      },
    });
  });

  it('passes the capture session, freeze flag, initial display and launch intent on', () => {
    const route = parseRoute(
      `?view=capture&displayId=7&captureSession=c1&freezeFrame=1&opaque=1&layerSurface=1&initialDisplayId=9&launch=repeat&repeatTarget=${targetText}`,
    );
    expect(route).toMatchObject({
      kind: 'capture',
      props: {
        captureSessionId: 'c1',
        forceFrozenFrame: true,
        opaqueWindow: true,
        layerSurface: true,
        initialDisplayId: '9',
        launchIntent: { kind: 'repeat', target, issue: null },
      },
    });
  });
});

it.each([
  ['', 'coordinator'],
  ['?quick=1', 'coordinator'],
  ['?view=nowhere', 'nowhere'],
  ['?view=capture&displayId=1', 'capture'],
])('the loading panel of %s names %s', (search, expected) => {
  expect(viewName(search)).toBe(expected);
});
