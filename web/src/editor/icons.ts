// The editor's icons by role, all from one set at one size and stroke.
import {
  ArrowLeft, ArrowRight, ArrowUpRight, Blend, Check, ChevronDown, Circle, Copy, Crop, Download, Ellipsis, Focus, GripVertical, Grid2x2,
  ImageDown, ImagePlus, ListOrdered, Minus, Monitor, MonitorCheck, MonitorOff, MoveDown, Palette, Pencil, Pin, Plus, QrCode, RectangleHorizontal,
  Redo2, RotateCw, Ruler, ScanText, Share2, SlidersHorizontal, Square, Sun, Tag, Type, Undo2, X,
} from 'lucide-react';

export const ICON_SIZE = 20;
export const ICON_STROKE = 1.75;

export const ICON = {
  arrow: ArrowUpRight, rectangle: RectangleHorizontal, ellipse: Circle, line: Minus, measure: Ruler, pen: Pencil, text: Type, tag: Tag,
  number: ListOrdered, mosaic: Grid2x2, blur: Blend, solid: Square, highlight: Focus, crop: Crop, rotate: RotateCw, qr: QrCode,
  textRecognition: ScanText, more: Ellipsis, copy: Copy, share: Share2, pin: Pin, export: Download, scroll: MoveDown, undo: Undo2, redo: Redo2,
  check: Check, cancel: X, grip: GripVertical, chevron: ChevronDown, left: ArrowLeft, right: ArrowRight, plus: Plus, minus: Minus,
  palette: Palette, settings: SlidersHorizontal, background: ImagePlus, smallerCopy: ImageDown, hdr: Sun, display: Monitor,
  hdrDisplay: MonitorCheck, sdrDisplay: MonitorOff,
} as const;
