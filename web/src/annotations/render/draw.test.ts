import { arrowHeadPoints, dashPattern, dotRadius, headLength, headSource } from './draw';

describe('stroke geometry shared by the canvas and the live view', () => {
  it.each([
    ['solid', 4, []],
    ['dashed', 4, [16, 8]],
    ['dotted', 2, [0, 6]],
    ['dashed', 0, []],
    [undefined, 4, []],
  ] as const)('%s at width %i dashes as %j', (strokeStyle, strokeWidth, pattern) => {
    expect(dashPattern({ strokeStyle, strokeWidth })).toEqual(pattern);
  });

  it.each([
    [1, 10, 3],
    [2.5, 10, 3.75],
    [5, 20, 7.5],
  ])('width %s gives heads %s long and dots of radius %s', (w, length, radius) => {
    expect([headLength(w), dotRadius(w)]).toEqual([length, radius]);
  });

  it('points a head away from the control point, or from the other end when the control sits on the tip', () => {
    const tip = { x: 100, y: 0 };
    const [a, b] = arrowHeadPoints(tip, { x: 0, y: 0 }, 1);
    expect([a.x, a.y, b.x, b.y].map((v) => Math.round(v * 1e9) / 1e9)).toEqual(
      [100 - 10 * Math.cos(Math.PI / 7), 10 * Math.sin(Math.PI / 7), 100 - 10 * Math.cos(Math.PI / 7), -10 * Math.sin(Math.PI / 7)].map((v) => Math.round(v * 1e9) / 1e9),
    );
    expect(headSource(tip, { x: 0, y: 0 }, { x: 50, y: 50 })).toEqual({ x: 50, y: 50 });
    expect(headSource(tip, { x: 0, y: 0 }, { x: 100, y: 0 })).toEqual({ x: 0, y: 0 });
  });
});
