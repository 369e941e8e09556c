// The page's own window as every view shares it: the bootstrap the shell
// injects, the theme and language written on the root element, and the report
// that lets the shell show the window once its first content is painted.
export { applyAppearance, pageIsDark } from './appearance';
export { readWindowBootstrap, type WindowBootstrap } from './bootstrap';
export { SettingsReadyContext } from './settingsReady';
export { useWindowReady } from './useWindowReady';
