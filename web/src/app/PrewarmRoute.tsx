import { useEffect } from 'react';
import { activateWarmCapture } from './warmCapture';

/** Shows nothing until a capture takes the window over, then hands its route on. */
export function PrewarmRoute({ onActivate }: { onActivate: (route: string) => void }) {
  useEffect(() => {
    let mounted = true;
    activateWarmCapture().then(
      (route) => {
        if (mounted) onActivate(route);
      },
      () => {
        // A failed hand-over leaves the window blank; the native side replaces it.
      },
    );
    return () => {
      mounted = false;
    };
  }, [onActivate]);
  return null;
}
