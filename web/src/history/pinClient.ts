import { invoke } from '../shared/bridge';
import type { ZoomDirection } from './keys';

/** The native controls of the calling pin window. */
export type PinClient = {
  openControls: () => Promise<unknown>;
  zoom: (direction: ZoomDirection) => Promise<unknown>;
};

export const pinClient: PinClient = {
  openControls: () => invoke<null>('show_pin_controls'),
  zoom: (direction) => invoke<null>('adjust_pin_zoom', { direction }),
};
