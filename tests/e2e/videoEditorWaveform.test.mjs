// The timeline's waveform in the real app over a recording of a light
// screen (a white picture, as a document or a light-themed program gives)
// with a steady tone as its system audio. The waveform must show on the
// screen over such a filmstrip: turning the system audio off with the X
// pointer (its clips then mute it and the waveform falls flat) visibly
// changes the track.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { velmoraBinary, withVelmora } from './harness.mjs';
import { button, clickInEditor, differingBytes, openEditor, project, screenRect, stillPixels } from './videoEditorDriver.mjs';
import { createLibrary } from './seedHistory.mjs';
import { seedRecording } from './seedRecording.mjs';

const WHITE = 'drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill';

// The track once the filmstrip and waveform stand still.
const stillTrack = (env, rect) => stillPixels(env, rect, { what: 'the track' });

test('the waveform shows over the filmstrip of a light recording', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
      await openEditor(session, seeded);
      await session.until(async () => (await button(session, 'Play preview'))?.disabled === false, 'the preview is ready');
      await session.until(
        () => session.execute(`const points = (document.querySelector('.vt-waveform polygon')?.getAttribute('points') ?? '').trim().split(/\\s+/);
          return document.querySelectorAll('.vt-tile').length > 0 && !document.querySelector('.vt-tile--pending') &&
            points.some((point) => Math.abs(Number(point.split(',')[1]) - 50) > 5);`),
        'the filmstrip and the waveform',
      );
      const track = await screenRect(session, app.env, '.vt-track');
      const heard = await stillTrack(app.env, track);

      await clickInEditor(session, app.env, '.video-editor__sources label:nth-of-type(2) input');
      await session.until(() => project(seeded.editProject).clips.every((c) => c.mutedRoles.includes('system')), 'the saved mute');
      const muted = await stillTrack(app.env, track);
      const differing = differingBytes(heard, muted);
      assert.ok(differing > heard.length / 50, `the track changed in ${differing} of ${heard.length} bytes`);
    },
    {
      args: ['--show-coordinator'],
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { width: 640, height: 360, durationMs: 6000, systemAudio: true, filter: WHITE });
      },
    },
  );
});
