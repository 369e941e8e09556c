// Tokens that strictly increase within the page. The native side keeps the
// highest activation token it accepted across all overlay pages of a capture,
// so the value is absolute time (not relative to this page's start), in
// microseconds.
let previous = 0;

function nowMicroseconds(): number {
  if (typeof performance !== 'undefined' && typeof performance.now === 'function' && performance.timeOrigin) {
    return Math.floor((performance.timeOrigin + performance.now()) * 1000);
  }
  return Date.now() * 1000;
}

export function nextActivationToken(): number {
  const token = Math.max(nowMicroseconds(), previous + 1);
  previous = token;
  return token;
}
