// Served by the dev server so a Chromium test can mount the history views with
// a mock history client. Answers given as "fn:<body>" run as functions of the
// call's arguments (`args`); "reject" rejects with a command error.
import { createElement, type ComponentType } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { installMockBridge, type MockBridge } from '../../src/shared/bridge.mock';
import HistoryApp from '../../src/history/HistoryApp';
import HistoryEditorApp from '../../src/history/HistoryEditorApp';
import PinApp from '../../src/history/PinApp';

type Call = { name: string; args: unknown[] };

declare global {
  interface Window {
    __root?: Root;
    __bridge?: MockBridge;
    __calls: Call[];
    __emitUpdated?: () => void;
    __picture?: string;
  }
}

const VIEWS: Record<string, ComponentType<Record<string, unknown>>> = {
  history: HistoryApp as ComponentType<Record<string, unknown>>,
  pin: PinApp as ComponentType<Record<string, unknown>>,
  editor: HistoryEditorApp as ComponentType<Record<string, unknown>>,
};

const failure = { code: 'historyUnavailable', message: 'The history item could not be reopened.', recoverable: true };

function answerOf(value: unknown): (...args: unknown[]) => Promise<unknown> {
  if (value === 'reject') return () => Promise.reject(failure);
  if (typeof value === 'string' && value.startsWith('fn:')) {
    const body = new Function('args', value.slice(3)) as (args: unknown[]) => unknown;
    return (...args) => Promise.resolve(body(args));
  }
  return () => Promise.resolve(value ?? null);
}

/** A blue PNG the views load for every asset path. */
function picture(width: number, height: number): string {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d')!;
  context.fillStyle = '#3366cc';
  context.fillRect(0, 0, width, height);
  return canvas.toDataURL('image/png');
}

export async function mountHistory({ view, props = {}, answers = {}, picture: size = { width: 400, height: 300 } }: { view: string; props?: Record<string, unknown>; answers?: Record<string, unknown>; picture?: { width: number; height: number } }) {
  window.__root?.unmount();
  window.__bridge?.uninstall();
  document.body.innerHTML = '<div id="host"></div>';
  window.__calls = [];
  window.__bridge = installMockBridge({ label: 'history', handlers: { hdr_supported: () => false, hdr_canvas_supported: () => false } });
  window.__picture = picture(size.width, size.height);
  const updated: (() => void)[] = [];
  window.__emitUpdated = () => updated.forEach((handler) => handler());
  const methods = ['query', 'get', 'ensureThumbnail', 'rename', 'setFavorite', 'copy', 'open', 'reveal', 'reedit', 'drag', 'dragMany', 'quickLook', 'finderMetadata', 'updateFinderMetadata', 'prepareScreenshotEdit', 'delete', 'deleteMany'];
  const client: Record<string, unknown> = {
    onUpdated: (handler: () => void) => {
      updated.push(handler);
      return Promise.resolve(() => {});
    },
    assetUrl: () => window.__picture,
  };
  for (const name of methods) {
    const answer = answerOf(answers[name]);
    client[name] = (...args: unknown[]) => {
      window.__calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
      return answer(...args);
    };
  }
  const recorded = (name: string) => () => {
    window.__calls.push({ name, args: [] });
    return answerOf(answers[name])();
  };
  const settings = { get: () => Promise.resolve({ theme: 'dark', language: 'en', retentionDays: 30 }), onUpdated: () => Promise.resolve(() => {}) };
  const pinClient = {
    openControls: recorded('openControls'),
    zoom: (direction: string) => {
      window.__calls.push({ name: 'zoom', args: [direction] });
      return answerOf(answers.zoom)();
    },
  };
  const all = {
    client,
    historyClient: client,
    settingsClient: settings,
    closeWindow: recorded('closeWindow'),
    openLibrary: recorded('openLibrary'),
    openCaptureControls: recorded('openCaptureControls'),
    startDragging: recorded('startDragging'),
    pinClient,
    ...props,
  };
  window.__root = createRoot(document.getElementById('host')!);
  window.__root.render(createElement(VIEWS[view]!, all));
}
