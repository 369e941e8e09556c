import { render, screen } from '@testing-library/react';
import { PermissionRow } from './PermissionRow';
import type { PermissionPhase, PermissionRowError } from './permissionRowState';

function row(phase: PermissionPhase, error: PermissionRowError | null, required: boolean, pending: 'request' | 'settings' | null = null) {
  const { container } = render(
    <PermissionRow
      row={{ phase, error }}
      icon={null}
      title="Screen"
      description="What it is for."
      authorizeLabel="Authorize"
      required={required}
      pending={pending}
      onRequest={() => {}}
      onSettings={() => {}}
    />,
  );
  const message = container.querySelector('.permission-row__message');
  const state = container.querySelector('.permission-row__state');
  return {
    message: message && { text: message.textContent, role: message.getAttribute('role'), error: message.classList.contains('is-error') },
    state: state?.textContent,
  };
}

describe('PermissionRow', () => {
  it.each<[PermissionPhase, PermissionRowError | null, boolean, object | null]>([
    ['granted', 'check', false, { text: 'Unavailable', role: 'status', error: false }],
    ['denied', 'check', true, { text: 'Unavailable', role: 'alert', error: true }],
    ['denied', 'settings', false, { text: 'Could not open system settings. Please try again.', role: 'alert', error: true }],
    ['waiting', 'request', false, { text: 'The permission request could not be completed.', role: 'alert', error: true }],
    ['restricted', null, false, { text: "This permission is controlled by the system or an administrator. Check this computer's restrictions.", role: null, error: false }],
    ['waiting', null, true, { text: 'Complete the permission request in the system dialog. You can return here at any time.', role: null, error: false }],
    ['denied', null, true, { text: 'Screen access is off. Enable Velmora in system settings, then re-check or restart the app.', role: 'alert', error: false }],
    ['denied', null, false, null],
  ])('%s with error %s (required %s) says %j', (phase, error, required, message) => {
    expect(row(phase, error, required).message).toEqual(message);
  });

  it.each<[PermissionPhase, PermissionRowError | null, 'request' | 'settings' | null, string]>([
    ['granted', null, null, 'Granted'],
    ['checking', null, null, 'Checking…'],
    ['notDetermined', null, null, 'Authorize'],
    ['notDetermined', null, 'request', 'Requesting…'],
    ['denied', null, null, 'Open system settings'],
    ['waiting', null, 'settings', 'Opening system settings…'],
    ['unavailable', 'check', null, ''],
  ])('state area of %s (error %s, pending %s) reads %s', (phase, error, pending, text) => {
    expect(row(phase, error, true, pending).state).toBe(text);
  });

  it.each<[PermissionPhase, PermissionRowError | null]>([
    ['granted', null],
    ['restricted', null],
    ['notDetermined', 'request'],
    ['checking', null],
  ])('unavailable in the session, %s (error %s) shows the reason and no action', (phase, error) => {
    const { container } = render(
      <PermissionRow
        row={{ phase, error }}
        icon={null}
        title="Screen"
        description="What it is for."
        authorizeLabel="Authorize"
        required
        onRequest={() => {}}
        onSettings={() => {}}
        onRecheck={() => {}}
        unavailable="The session keeps the screen out of reach."
      />,
    );
    expect(container.querySelector('.permission-row__state')?.textContent).toBe('Not available');
    expect([...container.querySelectorAll('.permission-row__message')].map((m) => m.textContent)).toEqual([
      'The session keeps the screen out of reach.',
    ]);
    expect(container.querySelector('button')).toBeNull();
  });

  // The desktop's own dialog asks at first use: the row neither offers a
  // request nor says it is out of reach, until the grant is known.
  it.each<[PermissionPhase, string, string | null]>([
    ['restricted', 'Not requested', 'The desktop asks at first use.'],
    ['notDetermined', 'Not requested', 'The desktop asks at first use.'],
    ['granted', 'Granted', null],
  ])('asked by the desktop at first use, %s reads %s', (phase, state, message) => {
    const { container } = render(
      <PermissionRow
        row={{ phase, error: null }}
        icon={null}
        title="Screen"
        description="What it is for."
        authorizeLabel="Authorize"
        required
        onRequest={() => {}}
        onSettings={() => {}}
        asksFirst="The desktop asks at first use."
      />,
    );
    expect(container.querySelector('.permission-row__state')?.textContent).toBe(state);
    expect([...container.querySelectorAll('.permission-row__message')].map((m) => m.textContent)).toEqual(message ? [message] : []);
    expect(container.querySelector('button')).toBeNull();
  });

  it('takes focus when it turns granted after its button had focus', () => {
    const props = { icon: null, title: 'Screen', description: 'd', authorizeLabel: 'Authorize', onRequest: () => {}, onSettings: () => {} };
    const { rerender } = render(<PermissionRow {...props} row={{ phase: 'notDetermined', error: null }} />);
    screen.getByRole('button', { name: 'Authorize' }).focus();
    rerender(<PermissionRow {...props} row={{ phase: 'granted', error: null }} />);
    expect(document.activeElement).toBe(screen.getByRole('group', { name: 'Screen' }));
  });
});
