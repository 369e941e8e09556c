// The video editor's own commands; the video editor fills this in.
export type VideoEditorClient = Readonly<Record<string, (...args: never[]) => Promise<unknown>>>;

export const videoEditorClient: VideoEditorClient = {};
