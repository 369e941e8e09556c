import { getCurrentWindow, listen, type UnlistenFn } from '../shared/bridge';

/** What a close handler tells the window: `prevent` keeps it open. */
export type CloseRequest = { preventDefault(): void };

export type WindowController = {
  /** Calls the handler for each close request (title bar, window manager); the window is destroyed unless it prevents it. */
  onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<UnlistenFn>;
  destroy(): Promise<void>;
};

// While the page listens to this event the shell leaves the close to the page.
const CLOSE_REQUESTED_EVENT = 'window-close-requested';

export const windowController: WindowController = {
  onCloseRequested: (handler) =>
    listen(CLOSE_REQUESTED_EVENT, async () => {
      let prevented = false;
      await handler({
        preventDefault: () => {
          prevented = true;
        },
      });
      if (!prevented) await getCurrentWindow().destroy();
    }),
  destroy: () => getCurrentWindow().destroy(),
};
