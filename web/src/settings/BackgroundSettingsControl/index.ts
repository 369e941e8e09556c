export * from './backgroundLayout';
export { BackgroundPreview, BackgroundSettingsControl, type BackgroundSettingsControlProps } from './BackgroundSettingsControl';
