export * from './color';
export * from './rememberedColor';
