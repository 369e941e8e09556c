// The editor component of this page, once its module has arrived. `load`
// fetches it at the latest when a capture is confirmed; `preload` fetches it
// ahead of need and lets a failure be tried again by the next `load`.
import { useCallback, useRef, useState, type ComponentType } from 'react';
import { useMounted } from '../useMounted';
import { loadAnnotationEditor, type AnnotationEditorProps } from './loadAnnotationEditor';

export function useEditorModule() {
  const mounted = useMounted();
  const loaded = useRef<Promise<unknown> | null>(null);
  const [Editor, setEditor] = useState<ComponentType<AnnotationEditorProps> | null>(null);

  const load = useCallback(() => {
    loaded.current ??= loadAnnotationEditor().then((module) => {
      if (mounted.current) setEditor(() => module.default);
      return module;
    });
    return loaded.current;
  }, [mounted]);

  const preload = useCallback(() => {
    load().catch(() => {
      loaded.current = null;
    });
  }, [load]);

  return { Editor, load, preload };
}
