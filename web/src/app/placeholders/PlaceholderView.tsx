import { useWindowReady } from '../../shared/window';

/**
 * Stands in for a view whose module has not been written yet: it names its
 * route and lets an interactive window appear.
 */
export function PlaceholderView({ route }: { route: string }) {
  useWindowReady(true);
  return (
    <main className="route-placeholder" data-view={route}>
      {route}
    </main>
  );
}

export function placeholderFor(route: string) {
  function Placeholder() {
    return <PlaceholderView route={route} />;
  }
  Placeholder.displayName = `Placeholder(${route})`;
  return Placeholder;
}
