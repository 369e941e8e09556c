import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { display } from '../testing/context';
import { PrecisionGeometry } from './PrecisionGeometry';

function setup() {
  const onChange = vi.fn();
  render(
    <PrecisionGeometry
      rect={{ x: 10, y: 10, width: 160, height: 90 }}
      display={display}
      onChange={onChange}
      unit="pixels"
      onUnitChange={() => {}}
      unitChangeDisabled={false}
      collapsed={false}
    />,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Precision geometry, 320 by 180 px' }));
  return onChange;
}

const type = (name: string, value: string, finish: 'blur' | 'Enter' = 'blur') => {
  const field = screen.getByRole('spinbutton', { name });
  fireEvent.change(field, { target: { value } });
  if (finish === 'blur') fireEvent.blur(field);
  else fireEvent.keyDown(field, { key: 'Enter' });
};

describe('PrecisionGeometry', () => {
  it('commits a width typed in pixels at scale 2 on blur', () => {
    const onChange = setup();
    type('Selection width', '101');
    expect(onChange).toHaveBeenCalledWith({ x: 10, y: 10, width: 50.5, height: 90 });
  });

  it('refuses W = 0 with the error line and keeps the region', () => {
    const onChange = setup();
    type('Selection width', '0');
    expect(screen.getByRole('alert').textContent).toBe('Enter geometry that stays inside this display.');
    expect(onChange).not.toHaveBeenCalled();
  });

  it('with the lock on a 16:9 region, W = 1600 sets H = 900', () => {
    const onChange = setup();
    fireEvent.click(screen.getByRole('button', { name: 'Lock aspect ratio' }));
    type('Selection width', '1600', 'Enter');
    fireEvent.blur(screen.getByRole('spinbutton', { name: 'Selection width' }));
    expect(onChange).toHaveBeenLastCalledWith({ x: 10, y: 10, width: 800, height: 450 });
  });
});
