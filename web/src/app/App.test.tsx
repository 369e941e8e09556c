import { render, screen } from '@testing-library/react';
import { App } from './App';

it('renders the application shell', () => {
  render(<App />);
  expect(screen.getByRole('main').textContent).toBe('Velmora');
});
