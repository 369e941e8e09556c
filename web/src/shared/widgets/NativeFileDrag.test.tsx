import { fireEvent, render, screen } from '@testing-library/react';
import { NativeFileDrag } from './NativeFileDrag';

function setup(props: { disabled?: boolean; description?: string; title?: string } = {}) {
  const onDrag = vi.fn();
  const onClick = vi.fn();
  render(
    <NativeFileDrag label="Drag file" onDrag={onDrag} onClick={onClick} {...props}>
      face
    </NativeFileDrag>,
  );
  return { button: screen.getByRole('button', { name: 'Drag file' }), onDrag, onClick };
}

const press = (button: HTMLElement, init: PointerEventInit = {}) =>
  fireEvent.pointerDown(button, { button: 0, buttons: 1, pointerId: 1, pointerType: 'mouse', clientX: 100, clientY: 50, ...init });

describe('NativeFileDrag', () => {
  it.each([
    ['a 4.9 px move', 4.9, 0, 0, 1],
    ['a (3,4) move, exactly 5 px', 3, 4, 1, 0],
    ['a long diagonal move', 30, -40, 1, 0],
  ])('%s drags %i time(s) and clicks %i time(s)', (_, dx, dy, drags, clicks) => {
    const { button, onDrag, onClick } = setup();
    press(button);
    fireEvent.pointerMove(button, { pointerId: 1, buttons: 1, clientX: 100 + dx, clientY: 50 + dy });
    // A second move of the same press must not report again.
    fireEvent.pointerMove(button, { pointerId: 1, buttons: 1, clientX: 100 + dx, clientY: 50 + dy + 0.1 });
    fireEvent.pointerUp(button, { pointerId: 1 });
    fireEvent.click(button, { detail: 1 });
    expect(onDrag).toHaveBeenCalledTimes(drags);
    if (drags) {
      expect(onDrag).toHaveBeenCalledWith({
        schemaVersion: 1,
        x: 100,
        y: 50,
        viewportWidth: window.innerWidth,
        viewportHeight: window.innerHeight,
      });
    }
    expect(onClick).toHaveBeenCalledTimes(clicks);
  });

  it.each<[string, PointerEventInit, PointerEventInit, boolean?]>([
    ['a touch press', { pointerType: 'touch' }, {}],
    ['a secondary-button press', { button: 2, buttons: 2 }, { buttons: 2 }],
    ['a move after a missed release', {}, { buttons: 0 }],
    ['a move of another pointer', {}, { pointerId: 2 }],
    ['a disabled button', {}, {}, true],
  ])('%s never starts a drag', (_, down, move, disabled) => {
    const { button, onDrag } = setup({ disabled });
    press(button, down);
    fireEvent.pointerMove(button, { pointerId: 1, buttons: 1, clientX: 140, clientY: 90, ...move });
    expect(onDrag).not.toHaveBeenCalled();
  });

  it('forgets the press on cancel, blur and lost capture', () => {
    const { button, onDrag } = setup();
    for (const end of [fireEvent.pointerCancel, fireEvent.blur, fireEvent.lostPointerCapture]) {
      press(button);
      end(button, { pointerId: 1 });
      fireEvent.pointerMove(button, { pointerId: 1, buttons: 1, clientX: 140, clientY: 90 });
    }
    expect(onDrag).not.toHaveBeenCalled();
  });

  it('keyboard activation right after a drag still clicks', () => {
    const { button, onDrag, onClick } = setup();
    press(button);
    fireEvent.pointerMove(button, { pointerId: 1, buttons: 1, clientX: 120, clientY: 50 });
    fireEvent.click(button, { detail: 0 });
    expect([onDrag.mock.calls.length, onClick.mock.calls.length]).toEqual([1, 1]);
  });

  it('cancels the engine’s own drag start', () => {
    const { button } = setup();
    expect(fireEvent.dragStart(button)).toBe(false);
  });

  it.each([
    [{}, { title: 'Drag file' }],
    [{ title: 'Tip' }, { title: 'Tip' }],
    [{ description: 'Long words' }, { 'aria-description': 'Long words', 'data-tooltip': 'Long words', 'data-detail-tooltip': 'true' }],
    [{ description: 'Long words', title: 'Tip' }, { 'aria-description': 'Long words', 'data-tooltip': 'Tip', 'data-detail-tooltip': 'true' }],
  ])('tooltip attributes for %j', (props, expected) => {
    const { button } = setup(props);
    const read = (name: string) => button.getAttribute(name);
    const names = ['title', 'aria-description', 'data-tooltip', 'data-detail-tooltip'];
    expect(Object.fromEntries(names.map((n) => [n, read(n)]).filter(([, v]) => v !== null))).toEqual(expected);
    expect([button.getAttribute('type'), button.getAttribute('data-native-file-drag'), button.className]).toEqual([
      'button',
      'true',
      'vl-icon-btn',
    ]);
  });
});
