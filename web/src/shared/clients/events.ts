import { listen, type UnlistenFn } from '../bridge';

/** Subscribes to an event whose payload the handler does not need. */
export function onSignal(event: string, handler: () => void): Promise<UnlistenFn> {
  return listen(event, () => handler());
}

/** Subscribes to an event and hands the handler its payload only. */
export function onPayload<T>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  return listen<T>(event, (message) => handler(message.payload));
}
