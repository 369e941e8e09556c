// The shell's native file choosers.
export { openDialog, saveDialog } from './bridge';
export type { DialogFilter, OpenDialogOptions, SaveDialogOptions } from './bridge';
