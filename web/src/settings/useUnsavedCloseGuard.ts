// The settings window's close with unsaved edits. A close request from the
// title bar or the window manager keeps the window open while edits are
// unsaved and asks whether to save them; one that comes while a load or save
// runs waits for it to end; one that comes while the dialog already acts is
// ignored.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import type { UnlistenFn } from '../shared/bridge';
import type { WindowController } from './windowController';

export type SaveOutcome = { saved: true } | { saved: false; error: string };

type CloseGuardOptions = {
  windowController: WindowController;
  busy: boolean;
  dirty: boolean;
  save: () => Promise<SaveOutcome>;
  /** A close that failed outside the dialog, worded for the window's banner. */
  onCloseFailed: (text: string) => void;
};

export function useUnsavedCloseGuard({ windowController, busy, dirty, save, onCloseFailed }: CloseGuardOptions) {
  const { t } = useI18n();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [dialogError, setDialogError] = useState<string | null>(null);
  const [pendingAction, setPendingAction] = useState<'discard' | 'save' | null>(null);
  const deferredClose = useRef(false);
  const closeFailed = useRef(onCloseFailed);
  closeFailed.current = onCloseFailed;

  // The close handler is registered once; it reads the current state here.
  const live = useRef({ busy, dirty, pendingAction, dialogOpen });
  live.current = { busy, dirty, pendingAction, dialogOpen };

  const destroyWindow = useCallback(async (): Promise<boolean> => {
    try {
      await windowController.destroy();
      return true;
    } catch {
      return false;
    }
  }, [windowController]);

  useEffect(() => {
    let active = true;
    let stop: UnlistenFn | null = null;
    windowController
      .onCloseRequested((request) => {
        const now = live.current;
        if (now.pendingAction !== null) return request.preventDefault();
        if (now.busy) {
          deferredClose.current = true;
          return request.preventDefault();
        }
        if (now.dirty) {
          request.preventDefault();
          if (!now.dialogOpen) {
            setDialogError(null);
            setDialogOpen(true);
          }
        }
      })
      .then(
        (unlisten) => (active ? (stop = unlisten) : unlisten()),
        () => {},
      );
    return () => {
      active = false;
      stop?.();
    };
  }, [windowController]);

  // A close asked for while busy runs once busy ends.
  useEffect(() => {
    if (busy || pendingAction !== null || !deferredClose.current) return;
    deferredClose.current = false;
    if (dirty) {
      setDialogError(null);
      setDialogOpen(true);
      return;
    }
    void destroyWindow().then((closed) => {
      if (!closed) closeFailed.current(t('settings.windowCloseError'));
    });
  }, [busy, pendingAction, dirty, destroyWindow, t]);

  const discardAndClose = async () => {
    setPendingAction('discard');
    const closed = await destroyWindow();
    if (!closed) setDialogError(t('settings.windowCloseError'));
    setPendingAction(null);
  };

  const saveAndClose = async () => {
    setPendingAction('save');
    const outcome = await save();
    if (!outcome.saved) {
      setDialogError(outcome.error);
    } else if (!(await destroyWindow())) {
      setDialogOpen(false);
      closeFailed.current(t('settings.savedWindowCloseError'));
    }
    setPendingAction(null);
  };

  const keepEditing = () => {
    setDialogOpen(false);
    setDialogError(null);
  };

  return { dialogOpen, dialogError, pendingAction, discardAndClose, saveAndClose, keepEditing };
}
