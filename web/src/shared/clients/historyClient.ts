import { convertFileSrc, invoke, type UnlistenFn } from '../bridge';
import type {
  ApplicationDragOrigin,
  ApplicationDragOutcome,
  FinderMetadata,
  HistoryDeleteRequest,
  HistoryItem,
  HistoryBatchDeleteResult,
  HistoryPage,
  HistoryQuery,
  HistoryScreenshotEditPreparation,
} from '../types';
import { onSignal } from './events';

export const historyClient = {
  query: (query: HistoryQuery) => invoke<HistoryPage>('query_history', { query }),
  get: (id: string) => invoke<HistoryItem>('history_item', { id }),
  ensureThumbnail: (id: string) => invoke<HistoryItem>('ensure_history_thumbnail', { id }),
  rename: (id: string, title: string) => invoke<HistoryItem>('rename_history_item', { id, title }),
  setFavorite: (id: string, favorite: boolean) => invoke<HistoryItem>('favorite_history_item', { id, favorite }),
  copy: (id: string) => invoke<null>('copy_history_item', { id }),
  open: (id: string) => invoke<null>('open_history_item', { id }),
  reveal: (id: string) => invoke<null>('reveal_history_item', { id }),
  reedit: (id: string) => invoke<null>('reedit_history_item', { id }),
  drag: (id: string, origin: ApplicationDragOrigin) => invoke<ApplicationDragOutcome>('drag_history_item', { id, origin }),
  dragMany: (ids: string[], origin: ApplicationDragOrigin) => invoke<ApplicationDragOutcome>('drag_history_items', { ids, origin }),
  quickLook: (id: string) => invoke<null>('quick_look_history_item', { id }),
  finderMetadata: (id: string) => invoke<FinderMetadata>('history_finder_metadata', { id }),
  updateFinderMetadata: (id: string, metadata: FinderMetadata) =>
    invoke<null>('update_history_finder_metadata', { id, metadata }),
  prepareScreenshotEdit: (id: string) => invoke<HistoryScreenshotEditPreparation>('prepare_history_screenshot_edit', { id }),
  delete: (id: string, deleteFile: boolean) => invoke<null>('delete_history_item', { id, deleteFile }),
  deleteMany: (requests: HistoryDeleteRequest[]) => invoke<HistoryBatchDeleteResult>('delete_history_items', { requests }),
  onUpdated: (handler: () => void): Promise<UnlistenFn> => onSignal('history-updated', handler),
  assetUrl: (path: string) => convertFileSrc(path),
};
