// Value equality for the editor's plain records (choices, crops, annotations),
// which hold only JSON data.
export const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
