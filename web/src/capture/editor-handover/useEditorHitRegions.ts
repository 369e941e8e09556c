import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { Rect } from '../types';
import { computeHitRegions, INTERACTIVE_SELECTORS } from './hitRegions';

export type HitRegionSender = (regions: Rect[]) => Promise<unknown>;

/**
 * Keeps the native side's list of the editor's interactive areas current while
 * `active`: recomputed at most once per animation frame on any change of the
 * layer, sent only when it differs from the last list sent, and emptied when
 * reporting stops. `failed` is the outcome of the latest send.
 */
export function useEditorHitRegions(active: boolean, layerRef: RefObject<HTMLElement | null>, send: HitRegionSender) {
  const [failed, setFailed] = useState(false);
  const lastSent = useRef<string | null>(null);
  const sendRef = useRef(send);
  sendRef.current = send;
  const latestSend = useRef(0);

  const deliver = useCallback((regions: Rect[], force = false) => {
    const text = JSON.stringify(regions);
    if (!force && text === lastSent.current) return;
    lastSent.current = text;
    const sequence = ++latestSend.current;
    sendRef.current(regions).then(
      () => {
        if (sequence === latestSend.current) setFailed(false);
      },
      () => {
        if (sequence === latestSend.current) setFailed(true);
      },
    );
  }, []);

  const recompute = useCallback(() => {
    const layer = layerRef.current;
    if (!layer) return;
    deliver(computeHitRegions(layer, { width: window.innerWidth, height: window.innerHeight }));
  }, [layerRef, deliver]);

  useEffect(() => {
    const layer = layerRef.current;
    if (!active || !layer) return;
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        recompute();
      });
    };
    const resizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
    const observeMatches = () => {
      if (!resizes) return;
      resizes.disconnect();
      for (const element of Array.from(layer.querySelectorAll(INTERACTIVE_SELECTORS))) resizes.observe(element);
    };
    const mutations = new MutationObserver(() => {
      observeMatches();
      schedule();
    });
    mutations.observe(layer, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['style', 'class', 'hidden', 'aria-modal'],
    });
    observeMatches();
    window.addEventListener('resize', schedule);
    layer.addEventListener('scroll', schedule, true);
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      mutations.disconnect();
      resizes?.disconnect();
      window.removeEventListener('resize', schedule);
      layer.removeEventListener('scroll', schedule, true);
      lastSent.current = null;
      sendRef.current([]).catch(() => {});
    };
  }, [active, layerRef, recompute]);

  const retry = useCallback(() => {
    const layer = layerRef.current;
    if (layer) deliver(computeHitRegions(layer, { width: window.innerWidth, height: window.innerHeight }), true);
  }, [layerRef, deliver]);

  return { failed, retry };
}
