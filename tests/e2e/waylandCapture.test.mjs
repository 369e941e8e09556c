// The screenshot road (waylandCaptureRoad) in a headless sway session, where
// the overlays are layer surfaces above the compositor's windows.

import { test } from 'node:test';

import { desktops } from './waylandDesktops.mjs';
import { screenshotRoad } from './waylandCaptureRoad.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';

test('in a Wayland session the area command opens the overlay; a dragged region goes to the clipboard and History', async (t) => {
  await withWaylandVelmora((session, app) => screenshotRoad(session, app, desktops.sway), (reason) => t.skip(reason));
});
