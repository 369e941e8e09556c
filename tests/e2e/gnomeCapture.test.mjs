// The screenshot road (waylandCaptureRoad) in a headless GNOME session: the
// frozen frame from GNOME's Screenshot portal, the overlays as fullscreen
// windows (GNOME has no layer surfaces for clients), the seat's pointer and
// keys through mutter's remote desktop service.

import { test } from 'node:test';

import { desktops } from './waylandDesktops.mjs';
import { screenshotRoad } from './waylandCaptureRoad.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';

test('on GNOME the area command opens the overlay over the top bar; a dragged region goes to the clipboard and History', async (t) => {
  await withWaylandVelmora((session, app) => screenshotRoad(session, app, desktops.gnome), (reason) => t.skip(reason), 'gnome');
});
