// @vitest-environment jsdom
import { formatRecordingDuration, shortcutLabel } from './format';

describe('formatRecordingDuration', () => {
  it.each([
    [0, '00:00'],
    [999, '00:00'],
    [59_999, '00:59'],
    [61_000, '01:01'],
    [3_599_999, '59:59'],
    [3_600_000, '1:00:00'],
    [36_000_000, '10:00:00'],
    [-5_000, '00:00'],
  ])('%d ms reads %s', (milliseconds, expected) => {
    expect(formatRecordingDuration(milliseconds)).toBe(expected);
  });
});

describe('shortcutLabel', () => {
  it.each<[string, boolean, string]>([
    ['Control+Shift+A', true, '⌃⇧A'],
    ['Alt+F5', true, '⌥F5'],
    ['Command+Escape', true, '⌘⎋'],
    ['Control+Shift+A', false, 'Control+Shift+A'],
    ['Command+Shift+Up', false, 'Super+Shift+Up'],
    ['Alt+F5', false, 'Alt+F5'],
  ])('%s (mac %s) reads %s', (accelerator, mac, expected) => {
    expect(shortcutLabel(accelerator, mac)).toBe(expected);
  });

  it('shows Linux names by default on an X11 web view', () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(
      'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15) X11 AppleWebKit/605.1.15',
    );
    expect(shortcutLabel('Control+Shift+A')).toBe('Control+Shift+A');
    vi.restoreAllMocks();
  });
});
