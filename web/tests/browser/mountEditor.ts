// Served by the dev server so a Chromium test can mount the editor with the
// bridge mocked; handlers given as "fn:<body>" run as functions of the args.
import { createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { installMockBridge, type MockBridge, type MockHandler } from '../../src/shared/bridge.mock';
import AnnotationEditor from '../../src/editor/AnnotationEditor';

declare global {
  interface Window {
    __root?: Root;
    __bridge?: MockBridge;
  }
}

export async function mountEditor({ width, height, answers, props, sessionId }: { width: number; height: number; answers: Record<string, unknown>; props: Record<string, unknown>; sessionId: string }) {
  window.__root?.unmount();
  window.__bridge?.uninstall();
  document.body.innerHTML = '<div id="host" style="position:fixed;inset:0"></div>';
  const handlers: Record<string, MockHandler> = {};
  for (const [name, value] of Object.entries(answers)) {
    handlers[name] = typeof value === 'string' && value.startsWith('fn:') ? (new Function('args', value.slice(3)) as MockHandler) : () => value;
  }
  window.__bridge = installMockBridge({ label: `capture-${sessionId}-1`, handlers });
  const source = document.createElement('canvas');
  source.width = width;
  source.height = height;
  const ctx = source.getContext('2d')!;
  ctx.fillStyle = '#3366cc';
  ctx.fillRect(0, 0, width, height);
  const sourceUrl = source.toDataURL('image/png');
  // A host callback cannot cross from the test process; the word 'host' stands for one.
  if (props.startScrollingCapture === 'host') props = { ...props, startScrollingCapture: async () => {} };
  // A GPU that draws nothing and counts its frames, for engines without WebGPU.
  if (props.gpuBackend === 'fake') {
    (window as unknown as { __gpuDraws: number }).__gpuDraws = 0;
    props = { ...props, gpuBackend: { create: async () => ({ draw: () => void (window as unknown as { __gpuDraws: number }).__gpuDraws++, dispose: () => {} }) } };
  }
  const image = { sessionId, sourcePath: '/tmp/capture.png', widthPixels: width, heightPixels: height, scaleFactor: 1, target: { kind: 'region', displayId: '1', rectPoints: { x: 100, y: 150, width, height } } };
  // Annotations given alone become the initial document of this very image.
  if (Array.isArray(props.annotations)) {
    const { annotations, ...rest } = props;
    props = { ...rest, initialDocument: { version: 3, image, crop: { x: 0, y: 0, width: 1, height: 1 }, annotations, selectedId: null } };
  }
  await new Promise<void>((resolve) => {
    window.__root = createRoot(document.getElementById('host')!);
    window.__root.render(createElement(AnnotationEditor, { image: image as never, sourceUrl, displayFrame: { x: 0, y: 0, width: 1200, height: 800 }, onReady: resolve, ...props }));
  });
}
