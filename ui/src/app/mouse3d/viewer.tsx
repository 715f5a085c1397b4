// SPDX-License-Identifier: GPL-3.0-or-later
// The 3D mouse view of the Button section: a rotatable model of the mouse drawn with
// WebGL2, where a click on a button part picks that button.
//
// The shell owns one MouseViewer for the page's life (see `longLived` in
// section_build.ts): its canvas, WebGL context, programs and mesh are made on first use
// and kept while the section is shown, because the engine caps live WebGL contexts and the
// section is rebuilt on every device-state replacement. Once the section has not been shown
// for a while the context is let go (see idle_release.ts), and asked back when it is shown
// next.
// Each build of the section only attaches the viewer (its canvas moves into the section's
// stage element, the input listeners and the frame loop start) and detaches it again.
//
// The frame loop draws only when there is something to draw (see frame_plan.ts): every
// animation frame while the picture changes, the selected part's pulse at a low rate for
// a few beats after the user last did something in the view, and nothing once it has come
// to rest, while the canvas is out of view or the page hidden.
import { signal } from '@preact/signals';
import { useEffect, useRef } from 'preact/hooks';

import { timerSchedule, type Schedule } from '../page_model';
import { longLived } from '../section_build';
import {
  planFrame,
  pulseLevel,
  PULSE_DURATION_MS,
  PULSE_PERIOD_MS,
  PULSE_REST,
  type FrameConditions,
} from './frame_plan';
import { IdleRelease } from './idle_release';
import {
  backingLength,
  frameStep,
  isClick,
  lookAt,
  multiply,
  OrbitCamera,
  perspective,
  pickPixel,
  pixelRatio,
} from './camera';
import {
  buildMouseMesh,
  FLOATS_PER_VERTEX,
  partOfPickId,
  pickIdOfPart,
  type MouseMesh,
} from './geometry';
import {
  link,
  PART_FRAGMENT,
  PART_UNIFORMS,
  PART_VERTEX,
  PICK_FRAGMENT,
  PICK_UNIFORMS,
  SCENE_FRAGMENT,
  SCENE_UNIFORMS,
  SCENE_VERTEX,
  uniforms,
  ViewError,
} from './shaders';

const CANVAS_LABEL =
  'Interactive 3D model of the Razer Basilisk V3 Pro. Click a button on the model to edit it.';
const CONTEXT_ATTRIBUTES: WebGLContextAttributes = {
  antialias: true,
  alpha: false,
  depth: true,
  premultipliedAlpha: true,
};

// How long a context let go may take to come back before a new canvas replaces it.
const RESTORE_WITHIN_MS = 2000;

const FIELD_OF_VIEW = (34 * Math.PI) / 180;
const NEAR = 0.05;
const FAR = 30;
// Half sizes of the floor quad: 1.8 times the shadow's radii, where what is left of the
// shadow and the glow is below one step of an 8-bit colour.
const FLOOR_HALF_X = 0.44 * 1.8;
const FLOOR_HALF_Z = 0.74 * 1.8;
const FLOOR_Y = -0.006;
// How fast a part's highlight follows its goal (per second).
const HIGHLIGHT_RATE = 10;
const SELECTED_LEVEL = 1;
const HOVERED_LEVEL = 0.45;
// A highlight this close to its goal is put on it (below one step of an 8-bit colour).
const HIGHLIGHT_REST = 1e-3;
// The accent when the palette gives none: the light palette's primary colour.
const FALLBACK_ACCENT = '#60d394';

// ---- GPU resources ---------------------------------------------------------------------

// Everything made in the context: created once (and again only after a lost context).
interface Gpu {
  readonly parts: WebGLProgram;
  readonly partUniforms: Record<(typeof PART_UNIFORMS)[number], WebGLUniformLocation | null>;
  readonly pick: WebGLProgram;
  readonly pickUniforms: Record<(typeof PICK_UNIFORMS)[number], WebGLUniformLocation | null>;
  readonly scene: WebGLProgram;
  readonly sceneUniforms: Record<(typeof SCENE_UNIFORMS)[number], WebGLUniformLocation | null>;
  readonly backdrop: WebGLVertexArrayObject;
  readonly floor: WebGLVertexArrayObject;
  readonly model: WebGLVertexArrayObject;
  readonly indexType: number;
}

function createGpu(gl: WebGL2RenderingContext, mesh: MouseMesh): Gpu {
  const parts = link(gl, PART_VERTEX, PART_FRAGMENT);
  const pick = link(gl, PART_VERTEX, PICK_FRAGMENT);
  const scene = link(gl, SCENE_VERTEX, SCENE_FRAGMENT);
  // The backdrop and the floor take their corners from the vertex id: each only needs an
  // empty vertex array of its own.
  const floor = gl.createVertexArray();
  if (!floor) throw new ViewError('could not create the floor');
  const backdrop = gl.createVertexArray();
  if (!backdrop) throw new ViewError('could not create the backdrop');

  const model = gl.createVertexArray();
  const vertices = gl.createBuffer();
  const indices = gl.createBuffer();
  if (!model || !vertices || !indices) throw new ViewError('could not upload the mouse model');
  gl.bindVertexArray(model);
  gl.bindBuffer(gl.ARRAY_BUFFER, vertices);
  gl.bufferData(gl.ARRAY_BUFFER, mesh.vertices, gl.STATIC_DRAW);
  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
  gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, mesh.indices, gl.STATIC_DRAW);
  const stride = FLOATS_PER_VERTEX * 4;
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 3, gl.FLOAT, false, stride, 0);
  gl.enableVertexAttribArray(1);
  gl.vertexAttribPointer(1, 3, gl.FLOAT, false, stride, 12);
  gl.enableVertexAttribArray(2);
  gl.vertexAttribPointer(2, 1, gl.FLOAT, false, stride, 24);
  gl.bindVertexArray(null);
  if (gl.getError() !== gl.NO_ERROR) throw new ViewError('could not upload the mouse model');

  return {
    parts,
    partUniforms: uniforms(gl, parts, PART_UNIFORMS),
    pick,
    pickUniforms: uniforms(gl, pick, PICK_UNIFORMS),
    scene,
    sceneUniforms: uniforms(gl, scene, SCENE_UNIFORMS),
    backdrop,
    floor,
    model,
    indexType: gl.UNSIGNED_INT,
  };
}

// The off-screen target the pick pass draws part ids into: the canvas's size.
class PickTarget {
  private framebuffer: WebGLFramebuffer | null = null;
  private colour: WebGLTexture | null = null;
  private depth: WebGLRenderbuffer | null = null;
  private width = 0;
  private height = 0;

  // Binds the target at the given size (made or resized as needed); false if the engine
  // cannot make it.
  bind(gl: WebGL2RenderingContext, width: number, height: number): boolean {
    if (!this.framebuffer || width !== this.width || height !== this.height) {
      this.release(gl);
      this.framebuffer = gl.createFramebuffer();
      this.colour = gl.createTexture();
      this.depth = gl.createRenderbuffer();
      if (!this.framebuffer || !this.colour || !this.depth) return false;
      gl.bindTexture(gl.TEXTURE_2D, this.colour);
      gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
      gl.bindTexture(gl.TEXTURE_2D, null);
      gl.bindRenderbuffer(gl.RENDERBUFFER, this.depth);
      gl.renderbufferStorage(gl.RENDERBUFFER, gl.DEPTH_COMPONENT24, width, height);
      gl.bindRenderbuffer(gl.RENDERBUFFER, null);
      gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, this.colour, 0);
      gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.RENDERBUFFER, this.depth);
      this.width = width;
      this.height = height;
      const complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
      if (!complete) {
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        this.release(gl);
      }
      return complete;
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    return true;
  }

  release(gl: WebGL2RenderingContext): void {
    if (this.framebuffer) gl.deleteFramebuffer(this.framebuffer);
    if (this.colour) gl.deleteTexture(this.colour);
    if (this.depth) gl.deleteRenderbuffer(this.depth);
    this.framebuffer = null;
    this.colour = null;
    this.depth = null;
    this.width = 0;
    this.height = 0;
  }

  // Forgets everything without deleting (the context that made it is gone).
  forget(): void {
    this.framebuffer = null;
    this.colour = null;
    this.depth = null;
    this.width = 0;
    this.height = 0;
  }
}

// The accent colour of the palette (its primary colour) in linear RGB.
function paletteAccent(out: Float32Array): void {
  const text = getComputedStyle(document.documentElement).getPropertyValue('--color-primary');
  const match = /^#([0-9a-f]{6})$/i.exec(text.trim()) ?? /^#([0-9a-f]{6})$/i.exec(FALLBACK_ACCENT)!;
  const hex = match[1]!;
  for (let i = 0; i < 3; i++) {
    const c = parseInt(hex.slice(i * 2, i * 2 + 2), 16) / 255;
    out[i] = c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }
}

// Whether the user asked for reduced motion: the view then moves at once instead of easing,
// and the selected part does not pulse.
let reducedMotion: MediaQueryList | null = null;
function reducedMotionQuery(): MediaQueryList | null {
  if (typeof matchMedia !== 'function') return null;
  reducedMotion ??= matchMedia('(prefers-reduced-motion: reduce)');
  return reducedMotion;
}
function prefersReducedMotion(): boolean {
  return reducedMotionQuery()?.matches ?? false;
}

interface Pick {
  x: number;
  y: number;
  click: boolean;
}

interface Attachment {
  readonly host: HTMLElement;
  readonly onPick: (button: string) => void;
  readonly listeners: AbortController;
}

// What the automation build's tests may read of the view (see `exposeToTests`).
export interface MouseViewTestState {
  attached: boolean;
  // Whether the view holds a WebGL context now (it lets it go when long unused).
  hasContext: boolean;
  // Lost by the engine (not let go on purpose).
  contextLost: boolean;
  contextsCreated: number;
  // How often a context let go was asked back.
  restores: number;
  frames: number;
  loops: number;
  // What the loop does now: drawing every frame, waiting for the next pulse, or resting.
  plan: 'frame' | 'wait' | 'rest' | 'stopped';
  yaw: number;
  pitch: number;
  distance: number;
  yawTarget: number;
  hovered: string | null;
  selected: string;
}

// ---- The viewer ------------------------------------------------------------------------

export class MouseViewer {
  // The error line's text, or null while the view runs.
  readonly error = signal<string | null>(null);

  private canvas: HTMLCanvasElement | null = null;
  private gl: WebGL2RenderingContext | null = null;
  private gpu: Gpu | null = null;
  private mesh: MouseMesh | null = null;
  private readonly pickTarget = new PickTarget();
  private readonly camera = new OrbitCamera();
  private attachment: Attachment | null = null;

  private frameRequest: number | null = null;
  private frameTimer: ReturnType<typeof setTimeout> | null = null;
  private running = false;
  private plan: MouseViewTestState['plan'] = 'stopped';
  private previousFrame: number | null = null;
  private lastDrawn: number | null = null;
  // The picture must be drawn again although nothing eases (attached, resized, restored).
  private dirty = true;
  private inView = true;
  private pageVisible = true;
  private focused = true;
  // When the pulse was last started (the performance clock's milliseconds), or null once
  // its resting look is drawn.
  private pulseStart: number | null = null;
  private pulse = PULSE_REST;
  private ratio = 1;
  private width = 0;
  private height = 0;

  private selected = '';
  private hovered: string | null = null;
  private cursor: string | null = null;
  private levels = new Float32Array(0);
  private pendingClick: Pick | null = null;
  private pendingHover: Pick | null = null;
  private drag: { x: number; y: number; distance: number; pointer: number } | null = null;

  private readonly eye = new Float32Array(3);
  private readonly centre = new Float32Array(3);
  private readonly view = new Float32Array(16);
  private readonly projection = new Float32Array(16);
  private readonly viewProjection = new Float32Array(16);
  private readonly accent = new Float32Array(3);
  private readonly pixel = new Uint8Array(4);

  private contextsCreated = 0;
  private restores = 0;
  // The extension that lost the context on purpose, while it is let go.
  private lostOnPurpose: WEBGL_lose_context | null = null;
  private frames = 0;
  private loops = 0;
  private readonly release: IdleRelease;

  constructor(schedule: Schedule = timerSchedule) {
    this.release = new IdleRelease(schedule, () => this.freeContext());
    this.exposeToTests();
  }

  // Shows the view inside `host` and starts it; `onPick` hears the button of a click on
  // the model. Gives the function that detaches it again.
  attach(host: HTMLElement, onPick: (button: string) => void): () => void {
    this.detachNow();
    this.release.used();
    const attachment: Attachment = { host, onPick, listeners: new AbortController() };
    try {
      const canvas = this.ensureCanvas();
      host.appendChild(canvas);
      this.attachment = attachment;
      paletteAccent(this.accent);
      if (!this.gpu) this.setUp();
      // Runs while the model is drawn, or while a lost context may yet come back.
      const runs = this.gpu !== null || (this.gl?.isContextLost() ?? false);
      if (!runs) return () => this.detach(attachment);
      this.listen(canvas, attachment.listeners.signal);
      this.watch(canvas, attachment.listeners.signal);
      if (this.gpu) this.error.value = null;
      this.previousFrame = null;
      this.lastDrawn = null;
      this.dirty = true;
      this.running = true;
      this.loops += 1;
      this.restartPulse();
      this.wake();
    } catch (error) {
      console.error('The 3D view could not be attached:', error);
      this.error.value = 'the 3D view could not be attached';
    }
    return () => this.detach(attachment);
  }

  // The button whose part is shown selected.
  select(button: string): void {
    if (button === this.selected) return;
    this.selected = button;
    this.restartPulse();
    this.wake();
  }

  resetView(): void {
    this.camera.reset();
    this.restartPulse();
    this.wake();
  }

  private detach(attachment: Attachment): void {
    if (this.attachment === attachment) this.detachNow();
  }

  private detachNow(): void {
    const attachment = this.attachment;
    if (!attachment) return;
    this.attachment = null;
    attachment.listeners.abort();
    this.stopLoop();
    if (this.drag && this.canvas?.hasPointerCapture(this.drag.pointer)) {
      this.canvas.releasePointerCapture(this.drag.pointer);
    }
    this.drag = null;
    this.hovered = null;
    this.pendingClick = null;
    this.pendingHover = null;
    this.setCursor(null);
    this.canvas?.remove();
    this.release.idle();
  }

  // Lets the WebGL context go (the section has not been shown for a while): its drawing
  // buffers are cut to 1 x 1 and it is lost on purpose; the next attach asks for it back.
  // The canvas and its context object stay. A new canvas for each visit would leave the old
  // one, its context and its buffers to the engine until its next full garbage collection,
  // which a page at rest may not have for a long time: about 3 MB more with every visit.
  private freeContext(): void {
    if (this.attachment || !this.canvas || this.lostOnPurpose) return;
    const gl = this.gl;
    this.canvas.width = 1;
    this.canvas.height = 1;
    this.gpu = null;
    this.pickTarget.forget();
    this.width = 0;
    this.height = 0;
    const lose = gl && !gl.isContextLost() ? gl.getExtension('WEBGL_lose_context') : null;
    if (!lose) {
      // Nothing to lose on purpose (none made, or lost by the engine): the canvas goes.
      this.canvas = null;
      this.gl = null;
      this.cursor = null;
      return;
    }
    this.lostOnPurpose = lose;
    lose.loseContext();
  }

  // Asks for the context let go by freeContext back; the restored event makes the programs
  // and the model again. Should it not come back, a new canvas takes the old one's place.
  private restoreContext(lose: WEBGL_lose_context): void {
    this.lostOnPurpose = null;
    this.restores += 1;
    lose.restoreContext();
    const canvas = this.canvas;
    setTimeout(() => {
      if (!canvas || canvas !== this.canvas || this.lostOnPurpose || !this.gl?.isContextLost()) {
        return;
      }
      this.canvas = null;
      this.gl = null;
      this.cursor = null;
      const attachment = this.attachment;
      if (!attachment) {
        canvas.remove();
        return;
      }
      const fresh = this.ensureCanvas();
      canvas.replaceWith(fresh);
      this.setUp();
      this.listen(fresh, attachment.listeners.signal);
      this.watch(fresh, attachment.listeners.signal);
      this.dirty = true;
      this.wake();
    }, RESTORE_WITHIN_MS);
  }

  private ensureCanvas(): HTMLCanvasElement {
    if (this.canvas) return this.canvas;
    const canvas = document.createElement('canvas');
    canvas.className = 'mouse-3d-canvas';
    canvas.tabIndex = 0;
    canvas.setAttribute('aria-label', CANVAS_LABEL);
    // A lost context (a driver reset, say) comes back by itself if the loss is taken; the
    // context of a canvas let go is not wanted back.
    canvas.addEventListener('webglcontextlost', (event) => {
      if (canvas !== this.canvas) return;
      event.preventDefault();
      this.gpu = null;
      this.pickTarget.forget();
    });
    canvas.addEventListener('webglcontextrestored', () => {
      if (canvas !== this.canvas) return;
      if (this.gl) this.makeResources(this.gl);
      this.dirty = true;
      this.wake();
    });
    this.canvas = canvas;
    return canvas;
  }

  // Obtains the context and makes the programs and the model; on failure the error line
  // says why.
  private setUp(): void {
    const canvas = this.canvas!;
    if (this.lostOnPurpose) {
      this.restoreContext(this.lostOnPurpose);
      return;
    }
    if (!this.gl) {
      if (typeof WebGL2RenderingContext === 'undefined') {
        this.error.value = 'WebGL2 is not available';
        return;
      }
      let context: RenderingContext | null;
      try {
        context = canvas.getContext('webgl2', CONTEXT_ATTRIBUTES);
      } catch {
        context = null;
      }
      if (!context) {
        this.error.value = 'WebGL2 could not be created';
        return;
      }
      if (!(context instanceof WebGL2RenderingContext)) {
        this.error.value = 'unexpected rendering context';
        return;
      }
      this.gl = context;
      this.contextsCreated += 1;
    }
    if (this.gl.isContextLost()) return;
    this.makeResources(this.gl);
  }

  private makeResources(gl: WebGL2RenderingContext): void {
    try {
      this.mesh ??= buildMouseMesh();
      if (this.levels.length !== this.mesh.parts.length) {
        this.levels = new Float32Array(this.mesh.parts.length);
      }
      this.gpu = createGpu(gl, this.mesh);
      this.error.value = null;
    } catch (error) {
      this.gpu = null;
      if (!(error instanceof ViewError)) throw error;
      this.error.value = error.message;
    }
  }

  private listen(canvas: HTMLCanvasElement, signal: AbortSignal): void {
    const options = { signal };
    this.setCursor('grab');
    // Each input may change the picture (a drag or the wheel moves the camera at once):
    // the picture is drawn again after it.
    const on = <E extends Event>(type: string, handle: (e: E) => void, passive?: boolean) =>
      canvas.addEventListener(
        type,
        (e) => {
          handle(e as E);
          this.dirty = true;
          this.restartPulse();
          this.wake();
        },
        passive === undefined ? options : { signal, passive },
      );
    on<PointerEvent>('pointerdown', (e) => this.onPointerDown(e));
    on<PointerEvent>('pointermove', (e) => this.onPointerMove(e));
    on<PointerEvent>('pointerup', (e) => this.onPointerUp(e));
    on('pointercancel', () => this.endPointer());
    on('pointerleave', () => this.endPointer());
    on<WheelEvent>('wheel', (e) => this.onWheel(e), false);
    on<KeyboardEvent>('keydown', (e) => this.onKey(e));
  }

  // Follows what decides whether drawing is worth it: the canvas's size and whether it is
  // in view, the page's visibility, the window's focus and the reduced-motion setting.
  private watch(canvas: HTMLCanvasElement, signal: AbortSignal): void {
    const redraw = () => {
      this.dirty = true;
      this.wake();
    };
    if (typeof ResizeObserver === 'function') {
      const sizes = new ResizeObserver(redraw);
      sizes.observe(canvas);
      signal.addEventListener('abort', () => sizes.disconnect());
    }
    this.inView = true;
    if (typeof IntersectionObserver === 'function') {
      const view = new IntersectionObserver((entries) => {
        const last = entries[entries.length - 1];
        if (last) this.inView = last.isIntersecting;
        if (this.inView) this.restartPulse();
        redraw();
      });
      view.observe(canvas);
      signal.addEventListener('abort', () => view.disconnect());
    }
    this.pageVisible = document.visibilityState !== 'hidden';
    document.addEventListener(
      'visibilitychange',
      () => {
        this.pageVisible = document.visibilityState !== 'hidden';
        if (this.pageVisible) this.restartPulse();
        redraw();
      },
      { signal },
    );
    this.focused = document.hasFocus();
    // Losing the focus draws the resting look once; coming back starts the pulse again.
    const focus = (focused: boolean) => () => {
      this.focused = focused;
      if (focused) this.restartPulse();
      else if (this.pulseStart !== null || this.pulse !== PULSE_REST) this.dirty = true;
      this.wake();
    };
    window.addEventListener('focus', focus(true), { signal });
    window.addEventListener('blur', focus(false), { signal });
    reducedMotionQuery()?.addEventListener('change', redraw, { signal });
  }

  // The pointer's look over the canvas (see the style sheets), or none when detached.
  private setCursor(cursor: 'grab' | 'grabbing' | 'pointer' | null): void {
    if (!this.canvas || cursor === this.cursor) return;
    this.cursor = cursor;
    if (cursor) this.canvas.setAttribute('data-cursor', cursor);
    else this.canvas.removeAttribute('data-cursor');
  }

  private position(e: PointerEvent, click: boolean): Pick {
    const rect = this.canvas!.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top, click };
  }

  private onPointerDown(e: PointerEvent): void {
    if (e.button !== 0 || !this.canvas) return;
    this.canvas.setPointerCapture(e.pointerId);
    this.drag = { x: e.clientX, y: e.clientY, distance: 0, pointer: e.pointerId };
    this.setCursor('grabbing');
  }

  private onPointerMove(e: PointerEvent): void {
    const drag = this.drag;
    if (drag && this.canvas?.hasPointerCapture(e.pointerId)) {
      const dx = e.clientX - drag.x;
      const dy = e.clientY - drag.y;
      drag.x = e.clientX;
      drag.y = e.clientY;
      drag.distance += Math.abs(dx) + Math.abs(dy);
      this.camera.drag(dx, dy);
      return;
    }
    this.pendingHover = this.position(e, false);
  }

  private onPointerUp(e: PointerEvent): void {
    const drag = this.drag;
    if (!drag || !this.canvas) return;
    if (this.canvas.hasPointerCapture(e.pointerId)) this.canvas.releasePointerCapture(e.pointerId);
    this.drag = null;
    this.setCursor('grab');
    if (isClick(drag.distance)) this.pendingClick = this.position(e, true);
    // The model may have turned under the pointer: find what it is over now.
    this.pendingHover = this.position(e, false);
  }

  private endPointer(): void {
    if (this.drag && this.canvas?.hasPointerCapture(this.drag.pointer)) {
      this.canvas.releasePointerCapture(this.drag.pointer);
    }
    this.drag = null;
    this.hovered = null;
    this.pendingHover = null;
    this.setCursor('grab');
  }

  private onWheel(e: WheelEvent): void {
    e.preventDefault();
    this.camera.zoom(e.deltaY);
  }

  private onKey(e: KeyboardEvent): void {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    if (!this.camera.key(e.key)) return;
    e.preventDefault();
    e.stopPropagation();
  }

  // ---- Drawing -------------------------------------------------------------------------

  // Plans the next frame now (a waiting pulse included): called whenever something that
  // the plan depends on may have changed.
  private wake(): void {
    if (!this.running || this.frameRequest !== null) return;
    if (this.frameTimer !== null) {
      clearTimeout(this.frameTimer);
      this.frameTimer = null;
    }
    this.scheduleFrame();
  }

  private scheduleFrame(): void {
    const gl = this.gl;
    const drawable = this.gpu !== null && gl !== null && !gl.isContextLost();
    const plan = drawable
      ? planFrame(this.conditions(), performance.now(), this.lastDrawn)
      : ({ kind: 'rest' } as const);
    this.plan = plan.kind;
    switch (plan.kind) {
      case 'frame':
        this.frameRequest = requestAnimationFrame(this.frame);
        return;
      case 'wait':
        this.frameTimer = setTimeout(() => {
          this.frameTimer = null;
          this.frameRequest = requestAnimationFrame(this.frame);
        }, plan.ms);
        return;
      case 'rest':
        // The next frame starts time afresh, as after attaching.
        this.previousFrame = null;
        return;
    }
  }

  private stopLoop(): void {
    if (this.frameRequest !== null) cancelAnimationFrame(this.frameRequest);
    if (this.frameTimer !== null) clearTimeout(this.frameTimer);
    this.frameRequest = null;
    this.frameTimer = null;
    if (this.running) this.loops -= 1;
    this.running = false;
    this.plan = 'stopped';
  }

  private conditions(): FrameConditions {
    const highlight = this.highlightState();
    return {
      inView: this.inView,
      pageVisible: this.pageVisible,
      focused: this.focused,
      reducedMotion: prefersReducedMotion(),
      moving:
        this.dirty ||
        this.pendingClick !== null ||
        this.pendingHover !== null ||
        this.camera.moving() ||
        highlight.moving,
      pulsing: highlight.shown && this.pulseStart !== null,
    };
  }

  // Whether a part's highlight is still easing toward its goal (one that is as good as
  // there is put on it) and whether any part is highlighted, which pulses.
  private highlightState(): { moving: boolean; shown: boolean } {
    const parts = this.mesh?.parts ?? [];
    let moving = false;
    let shown = false;
    for (let i = 0; i < parts.length; i++) {
      const goal = this.highlightGoal(parts[i]!.button);
      if (goal > 0) shown = true;
      const level = this.levels[i]!;
      if (level === goal) continue;
      if (Math.abs(goal - level) < HIGHLIGHT_REST) this.levels[i] = goal;
      else moving = true;
    }
    return { moving, shown };
  }

  private highlightGoal(button: string | null): number {
    if (button !== null && button === this.selected) return SELECTED_LEVEL;
    if (button !== null && button === this.hovered) return HOVERED_LEVEL;
    return 0;
  }

  private readonly frame = (now: number): void => {
    this.frameRequest = null;
    const dt = frameStep(now, this.previousFrame);
    this.previousFrame = now;
    const gl = this.gl;
    const gpu = this.gpu;
    if (gl && gpu && !gl.isContextLost()) {
      this.dirty = false;
      this.resize(gl);
      const immediate = prefersReducedMotion();
      this.camera.step(dt, immediate);
      this.ease(dt, immediate);
      this.updateMatrices();
      this.stepPulse(now, immediate);
      this.draw(gl, gpu);
      if (this.pendingClick) this.handlePick(gl, gpu, this.pendingClick);
      if (this.pendingHover) this.handlePick(gl, gpu, this.pendingHover);
      this.lastDrawn = now;
      this.frames += 1;
    }
    if (this.running) this.scheduleFrame();
  };

  // The pulse's level for the frame drawn at `now`: its resting level without the focus or
  // under reduced motion, and once it has run its course (the loop then rests).
  private stepPulse(now: number, immediate: boolean): void {
    const start = this.pulseStart;
    if (start === null || immediate || !this.focused || now - start >= PULSE_DURATION_MS) {
      this.pulse = PULSE_REST;
      this.pulseStart = null;
      return;
    }
    this.pulse = pulseLevel(now - start);
  }

  // The user did something in or for the view: the selected part beats again (from its
  // resting level, so nothing jumps), unless the user asked for reduced motion.
  private restartPulse(): void {
    if (prefersReducedMotion()) return;
    // A pulse under way keeps its phase and gets all its beats back.
    const now = performance.now();
    if (this.pulseStart === null) this.pulseStart = now;
    else this.pulseStart = now - ((now - this.pulseStart) % PULSE_PERIOD_MS);
  }

  private resize(gl: WebGL2RenderingContext): void {
    const canvas = this.canvas!;
    this.ratio = pixelRatio(window.devicePixelRatio);
    const width = backingLength(canvas.clientWidth, this.ratio);
    const height = backingLength(canvas.clientHeight, this.ratio);
    if (width !== this.width || height !== this.height) {
      canvas.width = width;
      canvas.height = height;
      this.width = width;
      this.height = height;
      gl.viewport(0, 0, width, height);
    }
  }

  private ease(dt: number, immediate: boolean): void {
    const parts = this.mesh!.parts;
    const follow = immediate ? 1 : 1 - Math.exp(-HIGHLIGHT_RATE * dt);
    for (let i = 0; i < parts.length; i++) {
      const goal = this.highlightGoal(parts[i]!.button);
      this.levels[i]! += (goal - this.levels[i]!) * follow;
    }
  }

  private updateMatrices(): void {
    this.camera.eye(this.eye);
    for (let i = 0; i < 3; i++) this.centre[i] = this.camera.centre[i]!.value;
    perspective(this.projection, FIELD_OF_VIEW, this.width / this.height, NEAR, FAR);
    lookAt(this.view, this.eye, this.centre);
    multiply(this.viewProjection, this.projection, this.view);
  }

  private draw(gl: WebGL2RenderingContext, gpu: Gpu): void {
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, this.width, this.height);
    gl.clearColor(0.02, 0.023, 0.026, 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);

    // The model, the shell last so that the parts on it hide what they cover before it
    // is shaded.
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LESS);
    gl.depthMask(true);
    gl.enable(gl.CULL_FACE);
    const pu = gpu.partUniforms;
    gl.useProgram(gpu.parts);
    gl.uniformMatrix4fv(pu.uViewProjection, false, this.viewProjection);
    gl.uniform3fv(pu.uEye, this.eye);
    gl.uniform3fv(pu.uAccent, this.accent);
    gl.uniform1f(pu.uPulse, this.pulse);
    gl.bindVertexArray(gpu.model);
    const parts = this.mesh!.parts;
    const a = this.accent;
    for (let n = parts.length, i = n - 1; i >= 0; i--) {
      const part = parts[i]!;
      const c = part.colour;
      const h = this.levels[i]!;
      gl.uniform3f(
        pu.uBase,
        c[0] + (c[0] * 0.95 + a[0]! * 0.018 - c[0]) * h,
        c[1] + (c[1] * 0.95 + a[1]! * 0.018 - c[1]) * h,
        c[2] + (c[2] * 0.95 + a[2]! * 0.018 - c[2]) * h,
      );
      gl.uniform1f(pu.uShininess, 70 + (1200 - 70) * (1 - part.roughness));
      gl.uniform1f(pu.uSpecular, part.specular);
      gl.uniform3f(pu.uEmissive, a[0]! * part.glow, a[1]! * part.glow, a[2]! * part.glow);
      gl.uniform1f(pu.uHighlight, h);
      gl.drawElements(gl.TRIANGLES, part.count, gpu.indexType, part.first * 4);
    }
    gl.disable(gl.CULL_FACE);

    // Backdrop and floor after the model, tested against its depth so that nothing
    // hidden behind it is shaded (the backdrop lies on the far plane); neither writes
    // depth.
    gl.depthMask(false);
    gl.depthFunc(gl.LEQUAL);
    const su = gpu.sceneUniforms;
    gl.useProgram(gpu.scene);
    gl.uniform1i(su.uMode, 0);
    gl.uniform1f(su.uAspect, this.width / this.height);
    gl.uniform3fv(su.uAccent, this.accent);
    gl.bindVertexArray(gpu.backdrop);
    gl.drawArrays(gl.TRIANGLES, 0, 3);

    const s = Math.min(1, Math.max(0, (Math.sin(this.camera.pitch.value) - 0.01) / 0.25));
    const fade = s * s * (3 - 2 * s);
    if (fade > 0.01) {
      gl.depthFunc(gl.LESS);
      gl.enable(gl.BLEND);
      gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      gl.uniform1i(su.uMode, 1);
      gl.uniformMatrix4fv(su.uViewProjection, false, this.viewProjection);
      gl.uniform3f(su.uFloor, FLOOR_HALF_X, FLOOR_HALF_Z, FLOOR_Y);
      gl.uniform1f(su.uFade, fade);
      gl.bindVertexArray(gpu.floor);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      gl.disable(gl.BLEND);
    }
    gl.bindVertexArray(null);
    gl.depthMask(true);
    gl.depthFunc(gl.LESS);
  }

  // Draws part ids into the pick target (only inside `scissor`, when given) with the
  // current matrices; false when the engine cannot make the target.
  private drawIds(
    gl: WebGL2RenderingContext,
    gpu: Gpu,
    scissor: { x: number; y: number } | null,
  ): boolean {
    if (!this.pickTarget.bind(gl, this.width, this.height)) return false;
    gl.viewport(0, 0, this.width, this.height);
    if (scissor) {
      gl.enable(gl.SCISSOR_TEST);
      gl.scissor(scissor.x, scissor.y, 1, 1);
    }
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.enable(gl.DEPTH_TEST);
    gl.depthMask(true);
    gl.disable(gl.BLEND);
    gl.enable(gl.CULL_FACE);
    gl.useProgram(gpu.pick);
    gl.uniformMatrix4fv(gpu.pickUniforms.uViewProjection, false, this.viewProjection);
    gl.bindVertexArray(gpu.model);
    const parts = this.mesh!.parts;
    for (let i = 0; i < parts.length; i++) {
      gl.uniform1f(gpu.pickUniforms.uPickId, pickIdOfPart(i));
      gl.drawElements(gl.TRIANGLES, parts[i]!.count, gpu.indexType, parts[i]!.first * 4);
    }
    gl.bindVertexArray(null);
    gl.disable(gl.CULL_FACE);
    gl.disable(gl.SCISSOR_TEST);
    return true;
  }

  // The part index under a point of the canvas (CSS pixels from its top-left corner), or
  // null over the background or when picking is impossible.
  private partAt(gl: WebGL2RenderingContext, gpu: Gpu, x: number, y: number): number | null {
    const pixel = pickPixel(x, y, this.ratio, this.width, this.height);
    if (!pixel || !this.drawIds(gl, gpu, pixel)) return null;
    gl.readPixels(pixel.x, pixel.y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, this.pixel);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    return partOfPickId(this.pixel[0]!, this.mesh!.parts.length);
  }

  private handlePick(gl: WebGL2RenderingContext, gpu: Gpu, pick: Pick): void {
    if (pick.click) this.pendingClick = null;
    else this.pendingHover = null;
    const part = this.partAt(gl, gpu, pick.x, pick.y);
    const button = part === null ? null : this.mesh!.parts[part]!.button;
    if (pick.click) {
      if (button !== null) this.attachment?.onPick(button);
      return;
    }
    this.hovered = button;
    if (!this.drag) this.setCursor(button ? 'pointer' : 'grab');
  }

  // ---- Tests ---------------------------------------------------------------------------

  // Under WebDriver (only the automation build can be driven), tests may read the view's
  // state and find where a part is on the canvas; nothing of this exists otherwise.
  private exposeToTests(): void {
    if (typeof navigator === 'undefined' || !navigator.webdriver) return;
    const hook = {
      // How long the view keeps its context once the section is left.
      setReleaseDelay: (ms: number) => {
        this.release.delayMs = ms;
      },
      state: (): MouseViewTestState => ({
        attached: this.attachment !== null,
        hasContext: this.gl !== null && this.lostOnPurpose === null,
        contextLost: this.lostOnPurpose === null && (this.gl?.isContextLost() ?? false),
        contextsCreated: this.contextsCreated,
        restores: this.restores,
        frames: this.frames,
        loops: this.loops,
        plan: this.plan,
        yaw: this.camera.yaw.value,
        pitch: this.camera.pitch.value,
        distance: this.camera.distance.value,
        yawTarget: this.camera.yaw.target,
        hovered: this.hovered,
        selected: this.selected,
      }),
      // The name of the part under a point (CSS pixels from the canvas's top-left corner).
      partAt: (x: number, y: number): string | null => {
        if (!this.gl || !this.gpu || this.width === 0) return null;
        const part = this.partAt(this.gl, this.gpu, x, y);
        return part === null ? null : this.mesh!.parts[part]!.name;
      },
      // A point well inside the named part as drawn now (CSS pixels), or null if it shows
      // nowhere: the pixel of that part farthest from other parts, along rows and columns.
      locate: (name: string): { x: number; y: number } | null => {
        const gl = this.gl;
        const gpu = this.gpu;
        const index = this.mesh?.parts.findIndex((p) => p.name === name) ?? -1;
        if (!gl || !gpu || index < 0 || !this.drawIds(gl, gpu, null)) return null;
        const { width, height } = this;
        const ids = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, ids);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        const id = pickIdOfPart(index);
        const inside = (x: number, y: number) =>
          x >= 0 && y >= 0 && x < width && y < height && ids[(y * width + x) * 4] === id;
        let best: { x: number; y: number; reach: number } | null = null;
        for (let y = 0; y < height; y += 2) {
          for (let x = 0; x < width; x += 2) {
            if (!inside(x, y)) continue;
            let reach = 1;
            while (
              reach < 40 &&
              inside(x + reach, y) &&
              inside(x - reach, y) &&
              inside(x, y + reach) &&
              inside(x, y - reach)
            ) {
              reach += 1;
            }
            if (!best || reach > best.reach) best = { x, y, reach };
          }
        }
        if (!best) return null;
        return { x: (best.x + 0.5) / this.ratio, y: (height - 1 - best.y + 0.5) / this.ratio };
      },
    };
    Object.defineProperty(window, '__tavrikMouseView', { value: Object.freeze(hook) });
  }
}

export const MOUSE_VIEWER = longLived('mouse-viewer', () => new MouseViewer());

export interface MouseViewProps {
  viewer: MouseViewer;
  // The selected button's key, e.g. "left", and its label, e.g. "Left".
  selectedButton: string;
  selectedLabel: string;
  // The category label of its loaded mapping, or "Loading".
  categoryLabel: string;
  // A click on a button part of the model.
  onPick(button: string): void;
}

// The view: its stage (where the viewer's canvas goes), the caption, "Reset view", the hint
// and, when the view cannot run, the error line.
export function MouseView({
  viewer,
  selectedButton,
  selectedLabel,
  categoryLabel,
  onPick,
}: MouseViewProps) {
  const stage = useRef<HTMLDivElement>(null);
  const pick = useRef(onPick);
  pick.current = onPick;
  useEffect(() => viewer.attach(stage.current!, (button) => pick.current(button)), [viewer]);
  useEffect(() => viewer.select(selectedButton), [viewer, selectedButton]);
  const error = viewer.error.value;
  return (
    <div class="mouse-3d">
      <div class="mouse-3d-stage" ref={stage} />
      <div class="mouse-3d-caption">
        <span>{selectedLabel}</span>
        <strong>{categoryLabel}</strong>
      </div>
      <button type="button" class="mouse-3d-reset" onClick={() => viewer.resetView()}>
        Reset view
      </button>
      <p class="mouse-3d-hint">Drag to rotate · scroll to zoom · click a button on the model</p>
      {error !== null && <p class="mouse-3d-error">{error}</p>}
    </div>
  );
}
