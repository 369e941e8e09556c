export type MockCall = {
  name: string;
  args: Record<string, unknown>;
  settled: boolean;
  resolve(value?: unknown): void;
  reject(value: unknown): void;
};

export type ShellMock = {
  calls: MockCall[];
  subscriptions: { event: string; id: number }[];
  refusedEvents: Map<string, unknown>;
  invocations(name: string): MockCall[];
  handle(name: string, fn: (args: Record<string, unknown>, call: MockCall) => unknown): void;
  answer(name: string, value: unknown): void;
  reject(name: string, error: unknown): void;
  otherwise(fn: ((args: Record<string, unknown>, call: MockCall) => unknown) | null): void;
  hold(name: string): void;
  refuseListen(event: string, error: unknown): void;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
};

export function installShellMock(target?: Window): ShellMock;
