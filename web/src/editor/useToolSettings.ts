// The current style and tool options, the colour choice, and the handlers
// the tool options panel calls: each changes what the next drawing gets and,
// where one is selected or being typed, that annotation too.
import { useState, type Dispatch, type RefObject, type SetStateAction } from 'react';
import {
  applyStyle,
  convertColor,
  defaultToolOptions,
  initialStyle,
  normalizeHex,
  selectedAnnotation,
  setFill,
  setFontSize,
  setMosaic,
  setPath,
  setStepNumber,
  setTagDirection,
  writeRememberedColor,
  writeTextFontSize,
  type AnnotationDocument,
  type ColorSpace,
  type ColorValue,
  type CurrentStyle,
  type TagAnnotation,
  type TextAnnotation,
  type ToolName,
  type ToolOptions,
} from '../annotations';
import type { LatestEditorState, TextEditor } from './editingState';

export type ToolSettingsOptions = {
  initialColor: ColorValue | null | undefined;
  latest: RefObject<LatestEditorState>;
  commitDocument: (document: AnnotationDocument) => void;
  /** A selection change, not an undo step. */
  select: (document: AnnotationDocument) => void;
  setTool: (tool: ToolName) => void;
  setTextEditor: Dispatch<SetStateAction<TextEditor | null>>;
  toggleColorPanel: () => void;
};

export function useToolSettings({ initialColor, latest, commitDocument, select, setTool, setTextEditor, toggleColorPanel }: ToolSettingsOptions) {
  const [style, setStyle] = useState<CurrentStyle>(() => initialStyle(initialColor));
  const [options, setOptions] = useState<ToolOptions>(() => defaultToolOptions());
  /** The numbers placed since the number tool last started over. */
  const [sequence, setSequence] = useState<ReadonlySet<string>>(new Set());
  const [colorError, setColorError] = useState(false);

  const applyToTarget = (change: Parameters<typeof applyStyle>[1]) => {
    const editor = latest.current.textEditor;
    if (editor) {
      setTextEditor({ ...editor, draft: { ...editor.draft, ...change } as TextAnnotation | TagAnnotation });
      return;
    }
    const current = latest.current.history.present.document;
    if (!selectedAnnotation(current)) return;
    const next = applyStyle(current, change);
    if (next !== current) commitDocument(next);
  };
  const chooseColor = (value: ColorValue) => {
    const hex = normalizeHex(value.hex);
    if (!hex) return setColorError(true);
    const lower = hex.toLowerCase();
    setColorError(false);
    setStyle((s) => ({ ...s, color: lower, colorSpace: value.colorSpace }));
    applyToTarget({ color: lower, colorSpace: value.colorSpace });
    writeRememberedColor({ hex: lower, colorSpace: value.colorSpace });
  };
  const chooseColorSpace = (space: ColorSpace) => {
    const converted = convertColor({ hex: latest.current.style.color, colorSpace: latest.current.style.colorSpace ?? 'srgb' }, space);
    chooseColor({ hex: converted.hex, colorSpace: space });
  };
  const updateSelected = (update: (d: AnnotationDocument) => AnnotationDocument) => {
    const current = latest.current.history.present.document;
    const next = update(current);
    if (next !== current) commitDocument(next);
  };

  const toolHandlers = {
    quickColor: (hex: string) => chooseColor({ hex, colorSpace: 'srgb' }),
    openColorPanel: toggleColorPanel,
    opacity: (opacity: number) => {
      setStyle((s) => ({ ...s, opacity }));
      applyToTarget({ opacity });
    },
    strokeWidth: (strokeWidth: number) => {
      setStyle((s) => ({ ...s, strokeWidth }));
      if (!latest.current.textEditor) applyToTarget({ strokeWidth });
    },
    strokeStyle: (strokeStyle: CurrentStyle['strokeStyle']) => {
      setStyle((s) => ({ ...s, strokeStyle }));
      if (!latest.current.textEditor) applyToTarget({ strokeStyle });
    },
    fontSize: (size: number) => {
      setOptions((o) => ({ ...o, textFontSize: size }));
      writeTextFontSize(size);
      const editor = latest.current.textEditor;
      if (editor) setTextEditor({ ...editor, draft: { ...editor.draft, fontSize: size } });
      else updateSelected((d) => setFontSize(d, size));
    },
    mosaicMode: (mosaicMode: ToolOptions['mosaicMode']) => {
      setOptions((o) => ({ ...o, mosaicMode }));
      select({ ...latest.current.history.present.document, selectedId: null });
      setTool('mosaic');
    },
    redactionTool: (next: 'blur' | 'solid') => {
      select({ ...latest.current.history.present.document, selectedId: null });
      setTool(next);
    },
    brushSize: (brushDiameter: number) => {
      setOptions((o) => ({ ...o, brushDiameter }));
      updateSelected((d) => setMosaic(d, { diameter: brushDiameter }));
    },
    mosaicStrength: (mosaicStrength: number) => {
      setOptions((o) => ({ ...o, mosaicStrength }));
      updateSelected((d) => setMosaic(d, { strength: mosaicStrength }));
    },
    blurStrength: (blurStrength: number) => {
      setOptions((o) => ({ ...o, blurStrength }));
      updateSelected((d) => setMosaic(d, { strength: blurStrength }));
    },
    tagSide: (tagDirection: 'left' | 'right') => {
      setOptions((o) => ({ ...o, tagDirection }));
      const editor = latest.current.textEditor;
      if (editor && editor.draft.kind === 'tag') setTextEditor({ ...editor, draft: { ...editor.draft, direction: tagDirection } });
      else updateSelected((d) => setTagDirection(d, tagDirection));
    },
    numberStart: (numberStart: number) => {
      setOptions((o) => ({ ...o, numberStart }));
      setSequence(new Set());
      select({ ...latest.current.history.present.document, selectedId: null });
    },
    numberValue: (value: number) => updateSelected((d) => setStepNumber(d, value)),
    hdrBrightness: (brightness: number) => {
      if (brightness > 1) setOptions((o) => ({ ...o, hdr: { ...o.hdr, brightness } }));
      applyToTarget({ hdrGain: brightness });
    },
    fill: (change: Parameters<typeof setFill>[1]) => updateSelected((d) => setFill(d, change)),
    path: (change: Parameters<typeof setPath>[1]) => updateSelected((d) => setPath(d, change)),
    reverse: () =>
      updateSelected((d) => {
        const a = selectedAnnotation(d);
        if (!a || (a.kind !== 'arrow' && a.kind !== 'line')) return d;
        return setPath(d, { startHead: a.endHead ?? (a.kind === 'arrow' ? 'arrow' : 'none'), endHead: a.startHead ?? 'none' });
      }),
  };

  return { style, options, setOptions, sequence, setSequence, colorError, chooseColor, chooseColorSpace, updateSelected, toolHandlers };
}

export type ToolSettings = ReturnType<typeof useToolSettings>;
