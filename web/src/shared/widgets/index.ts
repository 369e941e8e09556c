export { ConfirmDialog, type AlternateAction, type ConfirmDialogProps, type ConfirmTone } from './ConfirmDialog';
export { EDITOR_ICON_NAMES, EditorIcon, type EditorIconName } from './EditorIcon';
export { NativeFileDrag, type NativeFileDragProps } from './NativeFileDrag';
export { positionDetailTooltip } from './positionDetailTooltip';
export { focusableElements, useModalFocusBoundary, type ModalFocusBoundaryOptions } from './useModalFocusBoundary';
