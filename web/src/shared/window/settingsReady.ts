import { createContext } from 'react';

/**
 * False at boot; true for good once the first settings load has finished or
 * failed. The route host's settings provider sets it; a window reports itself
 * ready only after it, so it never shows in the wrong theme or language.
 */
export const SettingsReadyContext = createContext(false);
