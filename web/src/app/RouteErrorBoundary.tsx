import { Component, type ReactNode } from 'react';
import { RouteLoadFailed } from './RouteLoadFailed';

type State = { failed: boolean };

/**
 * Any error while rendering the route, a view module or style sheet that cannot
 * be fetched included, replaces the window's content for good: a half-rendered
 * view is worse than an honest failure with a reload button.
 */
export class RouteErrorBoundary extends Component<{ children?: ReactNode }, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override render() {
    return this.state.failed ? <RouteLoadFailed /> : this.props.children;
  }
}
