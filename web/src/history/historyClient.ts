// The history views reach the native side only through this client (and the
// settings client for the retention notice). Views take it as an input, so
// tests hand them a fake with the same shape.
import { historyClient } from '../shared/clients';

export { historyClient };
export type HistoryClient = typeof historyClient;
