// The live HDR surface on WebGPU: an rgba16float canvas in Display P3 with
// extended tone mapping, so values above 1 reach the display's headroom. Where
// the engine has no WebGPU (WebKitGTK, headless Chromium) it answers unsupported.
import { HDR_DEVICE_UNAVAILABLE, HDR_FRAME_UNAVAILABLE, type Frame, type GpuBackend, type GpuSurface } from './liveHdrCanvas';

const SHADER = /* wgsl */ `
@group(0) @binding(0) var sdrTexture: texture_2d<f32>;
@group(0) @binding(1) var maskTexture: texture_2d<f32>;

@vertex fn vertexMain(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  let p = array(vec2f(-1.0, -3.0), vec2f(3.0, 1.0), vec2f(-1.0, 1.0));
  return vec4f(p[i], 0.0, 1.0);
}

fn toLinear(c: vec3f) -> vec3f {
  return select(pow((c + 0.055) / 1.055, vec3f(2.4)), c / 12.92, c <= vec3f(0.04045));
}
fn toEncoded(c: vec3f) -> vec3f {
  let a = abs(c);
  return sign(c) * select(1.055 * pow(a, vec3f(1.0 / 2.4)) - 0.055, a * 12.92, a <= vec3f(0.0031308));
}

@fragment fn fragmentMain(@builtin(position) position: vec4f) -> @location(0) vec4f {
  let at = vec2i(position.xy);
  let sdr = textureLoad(sdrTexture, at, 0);
  let gain = 1.0 + 3.0 * textureLoad(maskTexture, at, 0).r;
  // Over white, unclamped: the bright part is what the float canvas carries beyond 1.
  let linear = toLinear(sdr.rgb) * gain * sdr.a + vec3f(1.0 - sdr.a);
  return vec4f(toEncoded(linear), 1.0);
}`;

/* eslint-disable @typescript-eslint/no-explicit-any */
type Gpu = any;

export const webgpuBackend: GpuBackend = {
  async create(canvas, onLost) {
    const gpu: Gpu = (globalThis.navigator as Gpu)?.gpu;
    if (!gpu) return 'unsupported';
    const adapter = await gpu.requestAdapter();
    if (!adapter) return 'unsupported';
    const device = await adapter.requestDevice();
    const context = canvas.getContext('webgpu' as 'bitmaprenderer') as Gpu;
    if (!context) return 'unsupported';
    context.configure({ device, format: 'rgba16float', colorSpace: 'display-p3', alphaMode: 'opaque', toneMapping: { mode: 'extended' } });
    if (context.getConfiguration?.()?.toneMapping?.mode !== 'extended') {
      device.destroy();
      return 'unsupported';
    }
    let disposed = false;
    void device.lost.then(() => {
      if (!disposed) onLost();
    });
    device.onuncapturederror = () => {
      if (!disposed) onLost();
    };
    const module = device.createShaderModule({ code: SHADER });
    const pipeline = device.createRenderPipeline({
      layout: 'auto',
      vertex: { module, entryPoint: 'vertexMain' },
      fragment: { module, entryPoint: 'fragmentMain', targets: [{ format: 'rgba16float' }] },
      primitive: { topology: 'triangle-list' },
    });
    let textures: { width: number; height: number; sdr: Gpu; mask: Gpu; bindGroup: Gpu } | null = null;

    const surface: GpuSurface = {
      draw(frame: Frame) {
        if (disposed) throw new Error(HDR_DEVICE_UNAVAILABLE);
        const { sdr, mask } = frame;
        const { width, height } = sdr;
        const max = device.limits.maxTextureDimension2D;
        if (width === 0 || height === 0 || width > max || height > max || mask.width !== width || mask.height !== height) throw new Error(HDR_FRAME_UNAVAILABLE);
        if (!textures || textures.width !== width || textures.height !== height) {
          textures?.sdr.destroy();
          textures?.mask.destroy();
          canvas.width = width;
          canvas.height = height;
          const usage = 0x04 | 0x02 | 0x10; // TEXTURE_BINDING | COPY_DST | RENDER_ATTACHMENT
          const sdrTexture = device.createTexture({ size: [width, height], format: 'rgba8unorm', usage });
          const maskTexture = device.createTexture({ size: [width, height], format: 'rgba8unorm', usage });
          const bindGroup = device.createBindGroup({
            layout: pipeline.getBindGroupLayout(0),
            entries: [
              { binding: 0, resource: sdrTexture.createView() },
              { binding: 1, resource: maskTexture.createView() },
            ],
          });
          textures = { width, height, sdr: sdrTexture, mask: maskTexture, bindGroup };
        }
        device.pushErrorScope('validation');
        device.queue.copyExternalImageToTexture({ source: sdr }, { texture: textures.sdr, colorSpace: 'display-p3', premultipliedAlpha: false }, [width, height]);
        device.queue.copyExternalImageToTexture({ source: mask }, { texture: textures.mask, colorSpace: 'srgb', premultipliedAlpha: false }, [width, height]);
        const encoder = device.createCommandEncoder();
        const pass = encoder.beginRenderPass({
          colorAttachments: [{ view: context.getCurrentTexture().createView(), clearValue: { r: 1, g: 1, b: 1, a: 1 }, loadOp: 'clear', storeOp: 'store' }],
        });
        pass.setPipeline(pipeline);
        pass.setBindGroup(0, textures.bindGroup);
        pass.draw(3);
        pass.end();
        device.queue.submit([encoder.finish()]);
        void device.popErrorScope().then((error: unknown) => {
          if (error && !disposed) onLost();
        });
      },
      dispose() {
        if (disposed) return;
        disposed = true;
        textures?.sdr.destroy();
        textures?.mask.destroy();
        context.unconfigure?.();
        device.destroy();
      },
    };
    return surface;
  },
};
