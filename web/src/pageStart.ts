// Imported first by the entry module, so this mark is the moment the page's own
// code starts running: start-up speed checks in the real app measure from it.
export const PAGE_START_MARK = 'velmora-page-start';

performance.mark(PAGE_START_MARK);
