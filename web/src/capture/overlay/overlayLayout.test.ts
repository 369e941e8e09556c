import { describe, expect, it } from 'vitest';
import type { Selection } from '../types';
import { overlayLayout, type OverlayLayout, type OverlayLayoutInputs } from './overlayLayout';

const region: Selection = { kind: 'region', displayId: 'main', rectPoints: { x: 10, y: 10, width: 200, height: 100 } };
const window: Selection = { kind: 'window', displayId: 'main', windowId: 'front', rectPoints: { x: 100, y: 100, width: 400, height: 300 } };

const base: OverlayLayoutInputs = {
  state: { status: 'ready', selection: region, selectedUiElementId: null, activationRequested: false, spaceHeld: false, interaction: { kind: 'idle' } },
  workflow: 'screenshot',
  panelOpen: false,
  active: true,
  dragBusy: false,
  scrolling: false,
  captured: false,
  recordingPanelOpen: false,
  recordingPhase: 'idle',
  opaqueWindow: false,
};

type Part = 'showEditor' | 'showActionBar' | 'showHint' | 'recordingBarShown' | 'selectionPreviewShown';
const PARTS: Part[] = ['showEditor', 'showActionBar', 'showHint', 'recordingBarShown', 'selectionPreviewShown'];
const shown = (layout: OverlayLayout) => PARTS.filter((part) => layout[part]);

describe('overlayLayout', () => {
  const state = (patch: Partial<OverlayLayoutInputs['state']>) => ({ state: { ...base.state, ...patch } });
  it.each<[string, Partial<OverlayLayoutInputs>, Part[]]>([
    ['a free screenshot region gets the bar in place of the hint', {}, ['showActionBar']],
    ['a window selection keeps the hint', state({ selection: window }), ['showHint']],
    ['a region that is an element has no bar', state({ selectedUiElementId: 'button' }), ['showHint']],
    ['a region about to be captured on activation has no bar', state({ activationRequested: true }), ['showHint']],
    ['nothing over a capture in progress', state({ status: 'capturing' }), []],
    ['an open panel hides the hint', { ...state({ selection: null }), panelOpen: true }, []],
    ['an inactive display shows no hint', { ...state({ selection: null }), active: false }, []],
    ['a drag waiting for its bounds shows the hint on an inactive display', { ...state({ selection: null }), active: false, dragBusy: true }, ['showHint']],
    ['the editor over a captured image', { ...state({ status: 'editing' }), captured: true }, ['showEditor']],
    ['the editor while the region is adjusted, without the hint', { ...state({ status: 'adjusting' }), captured: true }, ['showEditor']],
    ['no editor before the image exists', state({ status: 'editing' }), ['showHint']],
    ['a ready recording selection: its bar and its preview', { workflow: 'recording' }, ['showHint', 'recordingBarShown', 'selectionPreviewShown']],
    ['an open recording panel keeps the preview only', { workflow: 'recording', recordingPanelOpen: true, panelOpen: true }, ['selectionPreviewShown']],
    ['the countdown keeps the preview', { workflow: 'recording', recordingPhase: 'countdown' }, ['showHint', 'recordingBarShown', 'selectionPreviewShown']],
    ['a starting recording drops the preview', { workflow: 'recording', recordingPhase: 'starting' }, ['showHint', 'recordingBarShown']],
    ['no recording views and no controls while scrolling', { workflow: 'recording', scrolling: true }, []],
    ['no controls over a scrolling capture that left the editor', { ...state({ status: 'adjusting' }), captured: true, scrolling: true }, ['showEditor']],
    ['no recording views without a selection', { workflow: 'recording', ...state({ selection: null }) }, ['showHint']],
  ])('%s', (_name, patch, expected) => {
    expect(shown(overlayLayout({ ...base, ...patch }))).toEqual(expected);
  });

  it.each<[string, Partial<OverlayLayoutInputs>, string]>([
    ['plain', { state: { ...base.state, selection: null } }, 'capture-overlay capture-overlay--smart capture-overlay--screenshot'],
    [
      'Space held over a free region, then moving it, on an opaque window',
      { opaqueWindow: true, state: { ...base.state, spaceHeld: true, interaction: { kind: 'moving', anchor: { x: 0, y: 0 }, initialRect: region.rectPoints, pointerId: 1 } } },
      'capture-overlay capture-overlay--smart capture-overlay--screenshot capture-overlay--opaque capture-overlay--space-moving',
    ],
    ['Space held over a window does nothing', { state: { ...base.state, selection: window, spaceHeld: true } }, 'capture-overlay capture-overlay--smart capture-overlay--screenshot'],
    ['recording while scrolling and capturing', { workflow: 'recording', scrolling: true, state: { ...base.state, status: 'capturing' } }, 'capture-overlay capture-overlay--smart capture-overlay--recording capture-overlay--scrolling capture-overlay--capturing'],
  ])('root class: %s', (_name, patch, expected) => {
    expect(overlayLayout({ ...base, ...patch }).rootClass).toBe(expected);
  });
});
