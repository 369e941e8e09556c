/** "m:ss" with two-digit minutes below an hour, "h:mm:ss" from an hour on. */
export function formatRecordingDuration(milliseconds: number): string {
  const total = Math.max(0, Math.floor(milliseconds / 1000));
  const seconds = total % 60;
  const minutes = Math.floor(total / 60) % 60;
  const hours = Math.floor(total / 3600);
  const two = (value: number) => String(value).padStart(2, '0');
  return hours > 0 ? `${hours}:${two(minutes)}:${two(seconds)}` : `${two(minutes)}:${two(seconds)}`;
}

const MAC_SYMBOLS: Readonly<Record<string, string>> = {
  Alt: '⌥',
  Command: '⌘',
  Control: '⌃',
  Shift: '⇧',
  Up: '↑',
  Down: '↓',
  Left: '←',
  Right: '→',
  Enter: '↩',
  Escape: '⎋',
};

// The settings store the logo key as "Command"; Linux desktops call it Super.
const LINUX_NAMES: Readonly<Record<string, string>> = { Command: 'Super' };

function userAgentIsMac(): boolean {
  const agent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  // WebKitGTK can present a Mac user agent for site quirks; the desktop it runs
  // on still says X11 or Linux.
  if (/X11|Linux/.test(agent)) return false;
  return agent.includes('Macintosh') || agent.includes('Mac OS X');
}

/** How an accelerator such as "Control+Shift+A" is shown to the person. */
export function shortcutLabel(accelerator: string, mac: boolean = userAgentIsMac()): string {
  const tokens = accelerator.split('+');
  if (mac) return tokens.map((token) => (Object.hasOwn(MAC_SYMBOLS, token) ? MAC_SYMBOLS[token] : token)).join('');
  return tokens.map((token) => (Object.hasOwn(LINUX_NAMES, token) ? LINUX_NAMES[token] : token)).join('+');
}
