import { invoke } from '../bridge';

// The boot code's own commands: window readiness and the prewarmed capture hand-over.
export const windowClient = {
  interactiveWindowReady: (token: string, dark: boolean) => invoke<null>('interactive_window_ready', { token, dark }),
  captureWarmReady: () => invoke<string>('capture_warm_ready'),
  captureWarmBound: () => invoke<null>('capture_warm_bound'),
};
