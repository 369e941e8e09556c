import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent, type PointerEvent, type WheelEvent } from 'react';
import { actionErrorKey } from './actionErrors';
import { useI18n, type MessageKey } from '../i18n';
import { getCurrentWindow } from '../shared/bridge';
import type { HistoryItem } from '../shared/historyRecords';
import { closeWindow as closeCurrentWindow } from '../shared/shellWindow';
import { EditorIcon } from '../shared/widgets';
import { useWindowReady } from '../shared/window';
import { historyClient as defaultHistoryClient, type HistoryClient } from './historyClient';
import { pinnable } from './itemRules';
import { keyInput, pinKeyAction } from './keys';
import { MenuList, type MenuEntry } from './MenuList';
import { pinClient as defaultPinClient, type PinClient } from './pinClient';
import { clampMenu, PIN_MENU_ASSUMED, type Point } from './placement';
import './pin.css';

export type PinAppProps = {
  historyId: string;
  historyClient?: HistoryClient;
  closeWindow?: () => Promise<unknown>;
  startDragging?: () => Promise<unknown>;
  pinClient?: PinClient;
};

const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });

const isTextField = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || target.matches('input, select, textarea'));

/** One pinned screenshot filling its frameless window, with hover controls and a context menu. */
export default function PinApp({
  historyId,
  historyClient = defaultHistoryClient,
  closeWindow = closeCurrentWindow,
  startDragging = () => getCurrentWindow().startDragging(),
  pinClient = defaultPinClient,
}: PinAppProps) {
  const { t } = useI18n();
  const [item, setItem] = useState<HistoryItem | null>(null);
  const [loading, setLoading] = useState(true);
  const [imageFailed, setImageFailed] = useState(false);
  // `at` is where the menu is drawn, `pointer` where it was asked for.
  const [menu, setMenu] = useState<{ at: Point; pointer: Point } | null>(null);
  const [error, setError] = useState<MessageKey | null>(null);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const alive = useRef(true);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    alive.current = true;
    historyClient.get(historyId).then(
      (loaded) => {
        if (!alive.current) return;
        setItem(loaded);
        setLoading(false);
      },
      () => {
        if (alive.current) setLoading(false);
      },
    );
    return () => {
      alive.current = false;
    };
  }, [historyClient, historyId]);

  const available = item !== null && !imageFailed && pinnable(item);
  useWindowReady(!loading, true);

  /** One pin action at a time; the menu closes and a failure shows the error. */
  const runPin = useCallback(async (action: () => Promise<unknown>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setMenu(null);
    setError(null);
    try {
      await action();
    } catch {
      if (alive.current) setError('history.actionError');
    } finally {
      busyRef.current = false;
      if (alive.current) setBusy(false);
    }
  }, []);

  const close = useCallback(() => {
    closeWindow().catch(() => {
      if (alive.current) setError('history.actionError');
    });
  }, [closeWindow]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const action = pinKeyAction(keyInput(event), {
        busy: busyRef.current,
        menuOpen: menu !== null,
        zoomable: available,
        inTextField: isTextField(event.target),
      });
      if (!action) return;
      event.preventDefault();
      if (action === 'closeMenu') setMenu(null);
      else if (action === 'close') close();
      else void runPin(() => pinClient.zoom(action.zoom));
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [available, close, menu, pinClient, runPin]);

  // The menu opened at an assumed size; once drawn it is kept inside by its real one.
  useLayoutEffect(() => {
    const element = menuRef.current;
    if (!menu || !element) return;
    const measured = { width: element.offsetWidth, height: element.offsetHeight };
    if (measured.width === 0 && measured.height === 0) return;
    const clamped = clampMenu(menu.pointer, viewport(), measured);
    if (clamped.x !== menu.at.x || clamped.y !== menu.at.y) setMenu({ ...menu, at: clamped });
  }, [menu]);

  if (loading) {
    return <main className="pin pin--message">{t('history.pinOpening')}</main>;
  }
  if (!available || !item) {
    return (
      <main className="pin pin--message" role="alert">
        {t('history.pinUnavailable')}
      </main>
    );
  }

  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest('button, [role="menu"], .pin__error')) return;
    setMenu(null);
    startDragging().catch(() => {
      if (alive.current) setError('history.actionError');
    });
  };

  const onContextMenu = (event: MouseEvent<HTMLElement>) => {
    event.preventDefault();
    const pointer = { x: event.clientX, y: event.clientY };
    setMenu({ at: clampMenu(pointer, viewport(), PIN_MENU_ASSUMED), pointer });
  };

  // The wheel zooms like the shortcuts: one step a notch, while no step runs.
  const onWheel = (event: WheelEvent<HTMLElement>) => {
    if (event.deltaY === 0 || menu) return;
    void runPin(() => pinClient.zoom(event.deltaY < 0 ? 'in' : 'out'));
  };

  const call = (action: () => Promise<unknown>) => () => {
    setMenu(null);
    setError(null);
    action().catch((failure: unknown) => {
      if (alive.current) setError(actionErrorKey(failure));
    });
  };

  const entries: MenuEntry[] = [
    { id: 'copy', label: t('history.copy'), onSelect: call(() => historyClient.copy(item.id)) },
    { id: 'open', label: t('history.open'), onSelect: call(() => historyClient.open(item.id)) },
    { id: 'reveal', label: t('history.showInFinder'), onSelect: call(() => historyClient.reveal(item.id)) },
    { id: 'controls', label: t('history.pinControls'), separated: true, disabled: busy, onSelect: () => void runPin(pinClient.openControls) },
    { id: 'close', label: t('history.pinClose'), onSelect: close },
  ];

  return (
    <main className="pin" onPointerDown={onPointerDown} onContextMenu={onContextMenu} onWheel={onWheel}>
      <img
        className="pin__image"
        src={historyClient.assetUrl(item.mediaPath)}
        alt={t('history.pinAlt')}
        draggable={false}
        onError={() => setImageFailed(true)}
      />
      <button
        type="button"
        className="pin__control pin__controls"
        aria-label={t('history.pinControls')}
        title={t('history.pinControls')}
        disabled={busy}
        onClick={() => void runPin(pinClient.openControls)}
      >
        <EditorIcon name="more" />
      </button>
      <button type="button" className="pin__control pin__close" aria-label={t('history.pinClose')} onClick={close}>
        ×
      </button>
      {menu ? (
        <MenuList
          menuRef={menuRef}
          label={t('history.pinControls')}
          entries={entries}
          className="history-menu pin__menu"
          style={{ left: menu.at.x, top: menu.at.y }}
          onClose={() => setMenu(null)}
        />
      ) : null}
      {error ? (
        <p className="pin__error" role="alert">
          {t(error)}
        </p>
      ) : null}
    </main>
  );
}
