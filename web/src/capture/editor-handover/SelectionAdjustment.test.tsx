import { fireEvent, render, screen } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { editorImage } from './OverlayAnnotationEditor';
import { SelectionAdjustment, type ProvisionalSelection } from './SelectionAdjustment';

function provisional(overrides: Partial<ProvisionalSelection> = {}): ProvisionalSelection {
  return {
    rect: { x: 100, y: 80, width: 300, height: 200 },
    previewOwner: 'editor',
    interaction: 'idle',
    resizeTargets: [],
    sizePresets: [],
    snap: null,
    setSize: vi.fn(() => true),
    start: vi.fn(),
    update: vi.fn(),
    finish: vi.fn(),
    cancel: vi.fn(),
    nudge: vi.fn(),
    ...overrides,
  };
}

const mount = (selection: ProvisionalSelection) =>
  render(<SelectionAdjustment selection={selection} displaySize={{ width: 1280, height: 800 }} scaleFactor={2} unit="points" unitChangeDisabled={false} />);

it('hands a resize and a move back to the overlay in display points, with Alt as the forced snap', () => {
  const selection = provisional();
  const { container } = mount(selection);
  const box = container.querySelector('.annotation-adjustment') as HTMLElement;
  const east = container.querySelector('[data-selection-resize-handle="east"]') as HTMLElement;

  fireEvent.pointerMove(box, { pointerId: 1, clientX: 5, clientY: 5 }); // no press yet: nothing to say
  expect(selection.update).not.toHaveBeenCalled();

  fireEvent.pointerDown(east, { button: 0, pointerId: 1, clientX: 400, clientY: 180 });
  fireEvent.pointerDown(box, { button: 0, pointerId: 2, clientX: 200, clientY: 180 }); // a second pointer is ignored
  fireEvent.pointerMove(box, { pointerId: 1, clientX: 420, clientY: 181, altKey: true });
  fireEvent.pointerUp(box, { button: 0, pointerId: 1, clientX: 430, clientY: 182 });
  expect(selection.start).toHaveBeenCalledTimes(1);
  expect(selection.start).toHaveBeenCalledWith({ x: 400, y: 180 }, 1, 'east');
  expect(selection.update).toHaveBeenCalledWith({ x: 420, y: 181 }, 1, true);
  expect(selection.finish).toHaveBeenCalledWith({ x: 430, y: 182 }, 1, false);

  fireEvent.pointerDown(box, { button: 0, pointerId: 3, clientX: 200, clientY: 150 });
  fireEvent.pointerCancel(box, { pointerId: 3 });
  expect(selection.start).toHaveBeenLastCalledWith({ x: 200, y: 150 }, 3, undefined);
  expect(selection.cancel).toHaveBeenCalledWith(3);
});

it('moves the region with the arrow keys unless the focus uses them itself', () => {
  const selection = provisional();
  render(
    <>
      <SelectionAdjustment selection={selection} displaySize={{ width: 1280, height: 800 }} scaleFactor={2} unit="points" unitChangeDisabled={false} />
      <div role="toolbar"><button type="button">Rectangle</button></div>
      <input aria-label="Width" />
      <button type="button">Copy</button>
    </>,
  );
  const cases: [string, HTMLElement, KeyboardEventInit, { x: number; y: number } | null][] = [
    ['on the page', document.body, { key: 'ArrowRight' }, { x: 1, y: 0 }],
    ['with Shift', document.body, { key: 'ArrowUp', shiftKey: true }, { x: 0, y: -10 }],
    ['on a plain button', screen.getByRole('button', { name: 'Copy' }), { key: 'ArrowLeft' }, { x: -1, y: 0 }],
    ['in a toolbar, which moves between its buttons', screen.getByRole('button', { name: 'Rectangle' }), { key: 'ArrowRight' }, null],
    ['in a text field', screen.getByLabelText('Width'), { key: 'ArrowLeft' }, null],
    ['with Control', document.body, { key: 'ArrowDown', ctrlKey: true }, null],
  ];
  for (const [name, target, init, delta] of cases) {
    (selection.nudge as ReturnType<typeof vi.fn>).mockClear();
    fireEvent.keyDown(target, init);
    expect((selection.nudge as ReturnType<typeof vi.fn>).mock.calls, name).toEqual(delta ? [[delta]] : []);
  }
});

it('moves the region even while the editor, listening first, holds keys back', () => {
  const holdBack = (event: KeyboardEvent) => event.preventDefault();
  window.addEventListener('keydown', holdBack);
  try {
    const selection = provisional();
    mount(selection);
    fireEvent.keyDown(document.body, { key: 'ArrowDown', shiftKey: true });
    expect(selection.nudge).toHaveBeenCalledWith({ x: 0, y: 10 });
  } finally {
    window.removeEventListener('keydown', holdBack);
  }
});

it('shows the snap of a resize with its hint', () => {
  const resizing = provisional({ interaction: 'resizing', resizeHandle: 'east', snap: { kind: 'resolution', label: '1080p' } });
  mount(resizing);
  expect(screen.getByRole('status').textContent).toContain('1080p');
});

it.each([
  ['a window result keeps its numeric window id', { kind: 'window', displayId: '1', windowId: '42', rectPoints: { x: 1, y: 2, width: 3, height: 4 } }, { kind: 'window', displayId: '1', windowId: 42, rectPoints: { x: 1, y: 2, width: 3, height: 4 } }],
  ['a result without a target falls back to the display', undefined, { kind: 'display', displayId: '', rectPoints: { x: 0, y: 0, width: 1280, height: 800 } }],
] as const)('%s', (_name, target, expected) => {
  const image = editorImage(
    { sessionId: 's', sourcePath: '/s.png', widthPixels: 3, heightPixels: 4, scaleFactor: 1, colorSpace: 'display-p3', ...(target ? { target } : {}) },
    { x: 0, y: 0, width: 1280, height: 800 },
  );
  expect(image.target).toEqual(expected);
  expect(image.colorSpace).toBe('display-p3');
  expect(image.contentEdges).toBeUndefined();
});
