// The shell's native file choosers.
import { invoke } from './bridge';

export type DialogFilter = { name: string; extensions: string[] };

export type OpenDialogOptions = {
  title: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
};

export type SaveDialogOptions = {
  title: string;
  defaultPath?: string;
  filters?: DialogFilter[];
};

/** The chosen path or paths; null when the person cancelled. */
export function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('shell|dialog_open', options);
}

/** The chosen destination; null when the person cancelled. */
export function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  return invoke<string | null>('shell|dialog_save', options);
}
