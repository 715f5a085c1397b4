// SPDX-License-Identifier: GPL-3.0-or-later
// The 3D view's shaders: the mouse's parts (lit, with their highlight), the pick pass
// (part ids into an off-screen target), and the scene (backdrop and floor shadow); their
// uniforms, and compiling and linking them into programs.

const vec3 = (x: number, y: number, z: number, normalise = false) => {
  const len = normalise ? Math.hypot(x, y, z) : 1;
  return `vec3(${(x / len).toFixed(6)}, ${(y / len).toFixed(6)}, ${(z / len).toFixed(6)})`;
};

export const PART_VERTEX = `#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aEdge;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out float vEdge;
void main() {
  vWorld = aPosition;
  vNormal = aNormal;
  vEdge = aEdge;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}`;

export const PART_FRAGMENT = `#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in float vEdge;
uniform vec3 uEye;
uniform vec3 uAccent;
// What depends on the time and the part alone is worked out once per draw: the pulse
// 0.72 + 0.28 sin(3.4 t), the base colour (the part's colour drawn toward the accent by
// its highlight) and the shininess mix(70, 1200, 1 - roughness).
uniform float uPulse;
uniform vec3 uBase;
uniform float uShininess;
uniform float uSpecular;
uniform vec3 uEmissive;
uniform float uHighlight;
out vec4 outColour;

const vec3 KEY_DIR = ${vec3(0.42, 0.86, 0.52, true)};
const vec3 KEY_COLOUR = ${vec3(1.05, 1.02, 0.98)};
const vec3 FILL_DIR = ${vec3(-0.78, 0.26, 0.38, true)};
const vec3 FILL_COLOUR = ${vec3(0.26, 0.4, 0.58)};
const vec3 RIM_DIR = ${vec3(-0.18, 0.32, -0.92, true)};
const vec3 RIM_COLOUR = ${vec3(0.22, 0.52, 0.38)};
const vec3 BOUNCE_DIR = ${vec3(0.1, -0.94, 0.22, true)};
const vec3 BOUNCE_COLOUR = ${vec3(0.34, 0.37, 0.4)};

float lambert(vec3 n, vec3 l) {
  return max(dot(n, l), 0.0);
}

float blinn(vec3 n, vec3 v, vec3 l, float shininess) {
  if (dot(n, l) <= 0.0) return 0.0;
  return pow(max(dot(n, normalize(l + v)), 0.0), shininess);
}

void main() {
  vec3 v = normalize(uEye - vWorld);
  vec3 n = normalize(vNormal);
  if (dot(n, v) < 0.0) n = -n;
  float shininess = uShininess;
  vec3 diffuse = KEY_COLOUR * lambert(n, KEY_DIR) + FILL_COLOUR * lambert(n, FILL_DIR)
    + RIM_COLOUR * lambert(n, RIM_DIR) + BOUNCE_COLOUR * lambert(n, BOUNCE_DIR);
  vec3 specular = (KEY_COLOUR * blinn(n, v, KEY_DIR, shininess)
    + 0.20 * FILL_COLOUR * blinn(n, v, FILL_DIR, shininess)
    + 0.26 * RIM_COLOUR * blinn(n, v, RIM_DIR, shininess)) * uSpecular * 0.42;
  vec3 ambient = mix(vec3(0.018, 0.020, 0.024), vec3(0.075, 0.088, 0.105), 0.5 + 0.5 * n.y);
  float facing = 1.0 - max(dot(n, v), 0.0);
  float fresnel = facing * facing * facing * facing;
  vec3 environment = mix(vec3(0.012, 0.015, 0.018), vec3(0.26, 0.32, 0.38),
    smoothstep(-0.25, 0.85, reflect(-v, n).y));
  vec3 colour = uBase * (ambient + diffuse) + specular
    + environment * uSpecular * (0.03 + 0.24 * fresnel) + uEmissive
    + uAccent * uHighlight * uPulse * (0.008 + 1.5 * vEdge)
    + uAccent * fresnel * (0.05 + 0.28 * uHighlight);
  colour = colour / (colour + 1.0) * 1.28;
  outColour = vec4(pow(colour, vec3(1.0 / 2.2)), 1.0);
}`;

export const PICK_FRAGMENT = `#version 300 es
precision highp float;
uniform float uPickId;
out vec4 outColour;
void main() {
  outColour = vec4(uPickId / 255.0, 0.0, 0.0, 1.0);
}`;

// Mode 0: the backdrop, one triangle covering the screen. Mode 1: the floor quad.
export const SCENE_VERTEX = `#version 300 es
uniform int uMode;
uniform mat4 uViewProjection;
uniform vec3 uFloor;
out vec2 vUv;
out vec2 vFloor;
void main() {
  if (uMode == 0) {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    vFloor = vec2(0.0);
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
  } else {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    vFloor = corner * uFloor.xy;
    vUv = vec2(0.0);
    gl_Position = uViewProjection * vec4(vFloor.x, uFloor.z, vFloor.y, 1.0);
  }
}`;

export const SCENE_FRAGMENT = `#version 300 es
precision highp float;
precision highp int;
uniform int uMode;
uniform float uAspect;
uniform vec3 uAccent;
uniform float uFade;
in vec2 vUv;
in vec2 vFloor;
out vec4 outColour;
void main() {
  if (uMode == 0) {
    vec2 p = (vUv - vec2(0.5, 0.44)) * vec2(uAspect, 1.0);
    float r = length(p);
    vec3 colour = mix(vec3(0.085, 0.100, 0.108), vec3(0.016, 0.020, 0.024), smoothstep(0.05, 1.1, r))
      + uAccent * 0.014 * exp(-2.6 * r * r);
    outColour = vec4(pow(colour, vec3(1.0 / 2.2)), 1.0);
  } else {
    float d = length(vFloor / vec2(0.44, 0.74));
    float shadow = exp(-2.3 * d * d) * 0.88 * uFade;
    vec3 colour = uAccent * exp(-3.2 * d * d) * 0.13 * uFade;
    outColour = vec4(pow(colour, vec3(1.0 / 2.2)), shadow);
  }
}`;

// ---- Programs --------------------------------------------------------------------------

// A failure while setting up, with the text the error line shows.
export class ViewError extends Error {}

function compile(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader {
  const shader = gl.createShader(type);
  if (!shader) throw new ViewError('could not create shader');
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    const log = gl.getShaderInfoLog(shader)?.trim();
    gl.deleteShader(shader);
    throw new ViewError(log || 'unknown shader error');
  }
  return shader;
}

export function link(gl: WebGL2RenderingContext, vertex: string, fragment: string): WebGLProgram {
  const vs = compile(gl, gl.VERTEX_SHADER, vertex);
  const fs = compile(gl, gl.FRAGMENT_SHADER, fragment);
  const program = gl.createProgram();
  if (!program) {
    gl.deleteShader(vs);
    gl.deleteShader(fs);
    throw new ViewError('could not create program');
  }
  gl.attachShader(program, vs);
  gl.attachShader(program, fs);
  gl.linkProgram(program);
  gl.deleteShader(vs);
  gl.deleteShader(fs);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    const log = gl.getProgramInfoLog(program)?.trim();
    gl.deleteProgram(program);
    throw new ViewError(log || 'unknown link error');
  }
  return program;
}

export function uniforms<K extends string>(
  gl: WebGL2RenderingContext,
  program: WebGLProgram,
  names: readonly K[],
): Record<K, WebGLUniformLocation | null> {
  const out = {} as Record<K, WebGLUniformLocation | null>;
  for (const name of names) out[name] = gl.getUniformLocation(program, name);
  return out;
}

export const PART_UNIFORMS = [
  'uViewProjection',
  'uEye',
  'uAccent',
  'uPulse',
  'uBase',
  'uShininess',
  'uSpecular',
  'uEmissive',
  'uHighlight',
] as const;
export const PICK_UNIFORMS = ['uViewProjection', 'uPickId'] as const;
export const SCENE_UNIFORMS = [
  'uMode',
  'uViewProjection',
  'uFloor',
  'uAspect',
  'uAccent',
  'uFade',
] as const;
