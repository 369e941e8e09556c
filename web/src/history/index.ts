export { default as HistoryApp, type HistoryAppProps } from './HistoryApp';
export { default as HistoryEditorApp, HistoryVideoEditorApp, type HistoryEditorAppProps } from './HistoryEditorApp';
export { default as PinApp, type PinAppProps } from './PinApp';
export { historyClient, type HistoryClient } from './historyClient';
