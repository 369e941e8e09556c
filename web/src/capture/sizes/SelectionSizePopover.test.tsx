import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { readRecentSizes } from './recentSizes';
import { SelectionSizePopover, type SelectionSizePopoverProps } from './SelectionSizePopover';

const labels = {
  label: 'Size',
  invalidLabel: 'Enter geometry that stays inside this display.',
  widthLabel: 'Selection width',
  heightLabel: 'Selection height',
  applyLabel: 'Apply selection size',
  presetsLabel: 'Common sizes (px)',
  recentSizesLabel: 'Recently used',
  unitLabel: 'Dimension unit',
  pixelUnitLabel: 'Pixels (px)',
  pointUnitLabel: 'Points (pt)',
};

function show(props: Partial<SelectionSizePopoverProps> = {}) {
  return render(
    <SelectionSizePopover
      rect={{ x: 100, y: 100, width: 640, height: 360 }}
      viewport={{ width: 1440, height: 900 }}
      unit="pixels"
      scaleFactor={2}
      {...labels}
      {...props}
    />,
  );
}

describe('SelectionSizePopover', () => {
  beforeEach(() => localStorage.clear());

  it('is a plain label without onSizeChange', () => {
    show();
    expect(screen.getByLabelText('Size: 1280 × 720 px').textContent).toBe('1280 × 720 px');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('applies typed pixels as points and remembers the size', () => {
    const onSizeChange = vi.fn(() => true);
    show({ onSizeChange });
    fireEvent.click(screen.getByRole('button', { name: 'Size: 1280 × 720 px' }));
    const width = screen.getByRole('spinbutton', { name: 'Selection width' });
    expect(width).toHaveProperty('value', '1280');
    fireEvent.change(width, { target: { value: '1920' } });
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Selection height' }), { target: { value: '1080' } });
    fireEvent.keyDown(width, { key: 'Enter' });
    expect(onSizeChange).toHaveBeenCalledWith({ width: 960, height: 540 });
    expect(readRecentSizes()).toEqual([{ width: 1920, height: 1080 }]);
    expect(screen.queryByRole('spinbutton')).toBeNull();
  });

  it.each([
    ['an empty field', '', true],
    ['a size the page refuses', '5000', false],
  ])('marks %s as invalid and stays open', (_name, value, emptyField) => {
    const onSizeChange = vi.fn(() => false);
    show({ onSizeChange });
    fireEvent.click(screen.getByRole('button', { name: 'Size: 1280 × 720 px' }));
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Selection width' }), { target: { value } });
    fireEvent.click(screen.getByRole('button', { name: 'Apply selection size' }));
    expect(screen.getByRole('img', { name: labels.invalidLabel })).toBeTruthy();
    expect(onSizeChange).toHaveBeenCalledTimes(emptyField ? 0 : 1);
    expect(readRecentSizes()).toEqual([]);
  });

  it('sits above a selection with room over it and inside one at the top of the display', () => {
    const { container, rerender } = show();
    expect(container.firstElementChild?.getAttribute('data-placement')).toBe('outside');
    rerender(
      <SelectionSizePopover rect={{ x: 100, y: 10, width: 640, height: 360 }} viewport={{ width: 1440, height: 900 }} unit="pixels" scaleFactor={2} {...labels} />,
    );
    expect(container.firstElementChild?.getAttribute('data-placement')).toBe('inside');
  });
});
