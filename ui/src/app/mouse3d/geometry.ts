// SPDX-License-Identifier: GPL-3.0-or-later
// The procedural model of the mouse for the 3D view: a right-handed ergonomic shell (tall
// palm hump, flared thumb rest on the left, main buttons split by the wheel slot) with one
// part per assignable button and a few body parts, as indexed triangles.
//
// Model space: +x is the mouse's left (thumb) side, +y up, +z forward; the base lies on
// y = 0 and one unit is 100 mm, so the shell is 1.3 long, about 0.7 wide and 0.43 tall.
// Every vertex has a position, a normal and an edge weight (1 on a part's seam, 0 inside).

// The assignable buttons, each a pickable part of the model.
export const BUTTON_KEYS = [
  'left',
  'right',
  'middle',
  'wheel_left',
  'wheel_right',
  'wheel_up',
  'wheel_down',
  'middle_forward',
  'middle_backward',
  'forward',
  'backward',
  'aim',
  'bottom',
] as const;

export type Rgb = readonly [number, number, number];

export interface Material {
  // Linear RGB.
  readonly colour: Rgb;
  readonly roughness: number;
  readonly specular: number;
  // How strongly the part glows in the accent colour (0 for most).
  readonly glow: number;
}

export interface MeshPart extends Material {
  readonly name: string;
  // The assignable button this part stands for, or null for the body.
  readonly button: string | null;
  // Its triangles: `count` indices from index `first`.
  readonly first: number;
  readonly count: number;
}

export interface MouseMesh {
  // FLOATS_PER_VERTEX floats a vertex: position (3), normal (3), edge weight (1).
  readonly vertices: Float32Array;
  readonly indices: Uint32Array;
  readonly parts: readonly MeshPart[];
}

export const FLOATS_PER_VERTEX = 7;

// ---- Picking ids: the off-screen pass writes a part's id, 0 where no part is ---------------

export function pickIdOfPart(partIndex: number): number {
  return partIndex + 1;
}

// The part index an id read back stands for, or null (background or out of range).
export function partOfPickId(id: number, partCount: number): number | null {
  return Number.isInteger(id) && id >= 1 && id <= partCount ? id - 1 : null;
}

// The button under a picked id, or null (background or body).
export function buttonOfPickId(mesh: MouseMesh, id: number): string | null {
  const part = partOfPickId(id, mesh.parts.length);
  return part === null ? null : mesh.parts[part]!.button;
}

// ---- Materials -------------------------------------------------------------------------

const material = (colour: Rgb, roughness: number, specular: number, glow = 0): Material => ({
  colour,
  roughness,
  specular,
  glow,
});

const SHELL = material([0.05, 0.054, 0.058], 0.62, 0.45);
const GRIP = material([0.042, 0.045, 0.048], 0.92, 0.25);
const MAIN_BUTTON = material([0.066, 0.07, 0.075], 0.3, 0.95);
const SMALL_BUTTON = material([0.085, 0.09, 0.095], 0.28, 0.9);
const SIDE_BUTTON = material([0.078, 0.083, 0.088], 0.2, 1.0);
const TRIGGER = material([0.1, 0.105, 0.11], 0.24, 1.0);
const TREAD = material([0.06, 0.064, 0.068], 0.6, 0.5);
const WHEEL_SIDE = material([0.12, 0.125, 0.13], 0.3, 0.85);
const UNDERSIDE_BUTTON = material([0.07, 0.074, 0.078], 0.5, 0.5);
const FOOT = material([0.32, 0.33, 0.33], 0.35, 0.6);
const LIGHT = material([0.02, 0.022, 0.024], 0.4, 0.6, 0.7);

// ---- The shell surface -----------------------------------------------------------------

type Vec3 = [number, number, number];

const Z_BACK = -0.65;
const LENGTH = 1.3;

const lerp = (a: number, b: number, t: number) => a + (b - a) * t;

const gauss = (x: number, centre: number, width: number) =>
  Math.exp(-(((x - centre) / width) ** 2));

// 0 at t = 0 rising to 1 at t = 1 like a superellipse quadrant of exponent p: rounds an end.
function roundEnd(t: number, p: number): number {
  if (t >= 1) return 1;
  if (t <= 0) return 0;
  return (1 - (1 - t) ** p) ** (1 / p);
}

// How far a section is from collapsing into the back or front end: for widths and heights.
function widthEnvelope(u: number): number {
  return roundEnd(u / 0.24, 2.1) * roundEnd((1 - u) / 0.11, 2.6);
}

function heightEnvelope(u: number): number {
  return roundEnd(u / 0.17, 2.3) * roundEnd((1 - u) / 0.07, 2.4);
}

// The angle θ, wrapped into (-π, π].
function wrap(theta: number): number {
  let t = theta % (2 * Math.PI);
  if (t > Math.PI) t -= 2 * Math.PI;
  if (t <= -Math.PI) t += 2 * Math.PI;
  return t;
}

// What a section of the shell at length parameter u looks like: heights, half widths and
// the strength of the side features. Cached: building asks for the same u many times.
interface Section {
  z: number;
  // Exponents of the upper and lower halves: boxy in the middle, rounder toward the ends.
  upper: number;
  lower: number;
  yTop: number;
  yMid: number;
  yBase: number;
  left: number;
  right: number;
  flare: number;
  groove: number;
  hollow: number;
}

const sections = new Map<number, Section>();

function section(u: number): Section {
  const known = sections.get(u);
  if (known) return known;
  const eW = widthEnvelope(u);
  const eH = heightEnvelope(u);
  // Where the section collapses to at the ends: low at the back, higher at the front
  // where the buttons overhang.
  const yEnd = 0.085 + 0.02 * u;
  const crest = 0.245 - 0.02 * u + 0.18 * gauss(u, 0.4, 0.36);
  const reach = eW * eW;
  const made: Section = {
    z: Z_BACK + LENGTH * u,
    upper: 2 / lerp(2.0, 2.2, eW),
    lower: 2 / lerp(2.2, 5.5, eH * eW),
    yTop: yEnd + (crest - yEnd) * eH,
    yMid: yEnd + (0.11 - yEnd) * Math.sqrt(eH),
    yBase: yEnd * (1 - eH ** 0.6),
    left: (0.292 - 0.02 * u * u + 0.012 * gauss(u, 0.35, 0.3)) * eW,
    right: (0.29 - 0.03 * u * u) * eW,
    flare: 0.075 * gauss(u, 0.42, 0.24) * reach,
    groove: 0.03 * gauss(u, 0.46, 0.2) * reach,
    hollow: 0.012 * gauss(u, 0.55, 0.2) * reach,
  };
  if (sections.size > 50000) sections.clear();
  sections.set(u, made);
  return made;
}

// The shell at length parameter u (0 back, 1 front) and section angle θ (0 the left side,
// π/2 the top, π the right side, 3π/2 the base).
function shell(u: number, theta: number): Vec3 {
  const sec = section(u);
  const c = Math.cos(theta);
  const s = Math.sin(theta);
  const upper = s >= 0;
  const power = upper ? sec.upper : sec.lower;
  let x = (c >= 0 ? sec.left : -sec.right) * Math.abs(c) ** power;
  let y = upper
    ? sec.yMid + (sec.yTop - sec.yMid) * Math.abs(s) ** power
    : sec.yMid - (sec.yMid - sec.yBase) * Math.abs(s) ** power;
  const t = wrap(theta);
  // Right-handed: the top falls away toward the right (little-finger) side.
  if (upper) y += 0.12 * x * s;
  // Flared thumb rest low on the left, a shallow thumb groove above it, and a slight
  // hollow for the ring finger on the right.
  x += sec.flare * gauss(t, -0.35, 0.38);
  x -= sec.groove * gauss(t, 0.32, 0.28);
  x += sec.hollow * gauss(t, Math.PI - 0.2, 0.35);
  return [x, y, sec.z];
}

function sub(a: Vec3, b: Vec3): Vec3 {
  return [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
}

function cross(a: Vec3, b: Vec3): Vec3 {
  return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
}

function normalize(a: Vec3): Vec3 {
  const len = Math.hypot(a[0], a[1], a[2]);
  return len > 0 ? [a[0] / len, a[1] / len, a[2] / len] : [0, 1, 0];
}

function addScaled(a: Vec3, b: Vec3, k: number): Vec3 {
  return [a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k];
}

// The outward unit normal of the shell; at the two ends, the normal just inside them.
function shellNormal(u: number, theta: number): Vec3 {
  const h = 1e-4;
  const uc = Math.min(1 - 2e-3, Math.max(2e-3, u));
  const du = sub(shell(uc + h, theta), shell(uc - h, theta));
  const dt = sub(shell(uc, theta + h), shell(uc, theta - h));
  // u runs forward and θ turns from left over the top: du × dθ points into the shell.
  return normalize(cross(dt, du));
}

// The angle θ on the upper half of the section at u whose point lies at lateral position x
// (bisection; the same few points are asked for again and again while building).
const topThetas = new Map<string, number>();
function topTheta(u: number, x: number): number {
  const key = `${u},${x}`;
  const known = topThetas.get(key);
  if (known !== undefined) return known;
  let lo = 0.02;
  let hi = Math.PI - 0.02;
  for (let i = 0; i < 26; i++) {
    const mid = (lo + hi) / 2;
    if (shell(u, mid)[0] > x) lo = mid;
    else hi = mid;
  }
  const theta = (lo + hi) / 2;
  topThetas.set(key, theta);
  return theta;
}

// ---- Building --------------------------------------------------------------------------

interface Vertex {
  p: Vec3;
  n: Vec3;
  edge: number;
}

class MeshBuilder {
  private data = new Float32Array(FLOATS_PER_VERTEX * 16384);
  private readonly indices: number[] = [];
  private readonly parts: MeshPart[] = [];
  private vertexCount = 0;
  private open: { name: string; button: string | null; material: Material; first: number } | null =
    null;

  part(name: string, button: string | null, mat: Material, build: () => void): void {
    this.open = { name, button, material: mat, first: this.indices.length };
    build();
    const { first } = this.open;
    this.parts.push({ name, button, ...mat, first, count: this.indices.length - first });
    this.open = null;
  }

  private vertex(v: Vertex): number {
    let at = this.vertexCount * FLOATS_PER_VERTEX;
    if (at + FLOATS_PER_VERTEX > this.data.length) {
      const grown = new Float32Array(this.data.length * 2);
      grown.set(this.data);
      this.data = grown;
    }
    for (const value of [v.p[0], v.p[1], v.p[2], v.n[0], v.n[1], v.n[2], v.edge]) {
      this.data[at++] = value;
    }
    return this.vertexCount++;
  }

  // A grid of rows × cols vertices joined into quads (two triangles each).
  grid(rows: number, cols: number, at: (r: number, c: number) => Vertex): void {
    const base = this.vertexCount;
    for (let r = 0; r < rows; r++) for (let c = 0; c < cols; c++) this.vertex(at(r, c));
    for (let r = 0; r + 1 < rows; r++) {
      for (let c = 0; c + 1 < cols; c++) {
        const a = base + r * cols + c;
        const b = a + cols;
        this.triangle(a, b, a + 1);
        this.triangle(a + 1, b, b + 1);
      }
    }
  }

  // A triangle wound counter-clockwise seen from the side its vertex normals face, so
  // that back faces can be culled.
  private triangle(i: number, j: number, k: number): void {
    const d = this.data;
    const f = FLOATS_PER_VERTEX;
    const edge1: Vec3 = [
      d[j * f]! - d[i * f]!,
      d[j * f + 1]! - d[i * f + 1]!,
      d[j * f + 2]! - d[i * f + 2]!,
    ];
    const edge2: Vec3 = [
      d[k * f]! - d[i * f]!,
      d[k * f + 1]! - d[i * f + 1]!,
      d[k * f + 2]! - d[i * f + 2]!,
    ];
    const facing = cross(edge1, edge2);
    let normals = 0;
    for (const v of [i, j, k]) {
      normals += facing[0] * d[v * f + 3]! + facing[1] * d[v * f + 4]! + facing[2] * d[v * f + 5]!;
    }
    if (normals < 0) this.indices.push(i, k, j);
    else this.indices.push(i, j, k);
  }

  finish(): MouseMesh {
    return {
      vertices: this.data.slice(0, this.vertexCount * FLOATS_PER_VERTEX),
      indices: new Uint32Array(this.indices),
      parts: this.parts,
    };
  }
}

// Samples 0..1 with extra rows `inset` in from both ends, so a seam band stays thin.
function seamSamples(count: number, inset: number): number[] {
  const out = [0];
  for (let i = 0; i < count; i++) out.push(inset + ((1 - 2 * inset) * i) / (count - 1));
  out.push(1);
  return out;
}

// Maps the unit square onto a rounded rectangle (superellipse of exponent m) centred on
// (0.5, 0.5): the square's border lands on the rounded outline.
function rounded(s: number, t: number, m: number): [number, number] {
  const qx = 2 * s - 1;
  const qy = 2 * t - 1;
  const square = Math.max(Math.abs(qx), Math.abs(qy));
  if (square === 0) return [0.5, 0.5];
  const k = square / (Math.abs(qx) ** m + Math.abs(qy) ** m) ** (1 / m);
  return [0.5 + (qx * k) / 2, 0.5 + (qy * k) / 2];
}

interface ShellPatch {
  // Unit square to shell parameters (u, θ).
  at(s: number, t: number): [number, number];
  // Height above the shell.
  raise: number;
  rows: number;
  cols: number;
  // Seam width in model units.
  seam?: number;
  // Whether it stands out enough to need a wall round it (default true).
  wall?: boolean;
}

function patchLength(p: ShellPatch, alongS: boolean): number {
  let len = 0;
  let prev: Vec3 | null = null;
  for (let i = 0; i <= 16; i++) {
    const [u, th] = alongS ? p.at(i / 16, 0.5) : p.at(0.5, i / 16);
    const q = shell(u, th);
    if (prev) len += Math.hypot(q[0] - prev[0], q[1] - prev[1], q[2] - prev[2]);
    prev = q;
  }
  return len;
}

// A raised piece of the shell: its top follows the shell `raise` above it, and a wall
// runs from its outline down into the shell, so neighbours show a seam between them.
function shellPatch(b: MeshBuilder, p: ShellPatch): void {
  const seam = p.seam ?? 0.007;
  const insetS = Math.min(0.2, seam / Math.max(1e-6, patchLength(p, true)));
  const insetT = Math.min(0.2, seam / Math.max(1e-6, patchLength(p, false)));
  const ss = seamSamples(p.rows, insetS);
  const ts = seamSamples(p.cols, insetT);
  const top = (s: number, t: number): Vertex => {
    const [u, th] = p.at(s, t);
    const n = shellNormal(u, th);
    const onSeam = s === 0 || s === 1 || t === 0 || t === 1;
    return { p: addScaled(shell(u, th), n, p.raise), n, edge: onSeam ? 1 : 0 };
  };
  b.grid(ss.length, ts.length, (r, c) => top(ss[r]!, ts[c]!));
  if (p.wall === false) return;

  // The wall: the outline walked once round, each point going from the top down below
  // the shell, facing outward.
  const outline: [number, number][] = [];
  for (const t of ts) outline.push([0, t]);
  for (const s of ss.slice(1)) outline.push([s, 1]);
  for (const t of ts.slice(0, -1).reverse()) outline.push([1, t]);
  for (const s of ss.slice(1, -1).reverse()) outline.push([s, 0]);
  outline.push(outline[0]!);
  b.grid(2, outline.length, (r, c) => {
    const [s, t] = outline[c]!;
    const [u, th] = p.at(s, t);
    const n = shellNormal(u, th);
    // Outward along the shell: away from the patch centre.
    const [uc, thc] = p.at(0.5, 0.5);
    const toward = sub(shell(u, th), shell(uc + (u - uc) * 0.9, thc + (th - thc) * 0.9));
    const along = normalize(addScaled(toward, n, -dot(toward, n)));
    const wall = normalize(addScaled(along, n, 0.35));
    const depth = r === 0 ? p.raise : -0.006;
    return { p: addScaled(shell(u, th), n, depth), n: wall, edge: 1 };
  });
}

function dot(a: Vec3, b: Vec3): number {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Rows of u: denser toward the two rounded ends.
function lengthSamples(count: number): number[] {
  const out: number[] = [];
  for (let i = 0; i < count; i++) {
    const t = i / (count - 1);
    out.push(0.55 * t + 0.45 * (0.5 - 0.5 * Math.cos(Math.PI * t)));
  }
  return out;
}

function buildShell(b: MeshBuilder): void {
  const us = lengthSamples(40);
  // Round the section: more samples over the top, fewer over the flat base.
  const thetas: number[] = [];
  for (let i = 0; i < 30; i++) thetas.push((Math.PI * i) / 30);
  for (let i = 0; i <= 14; i++) thetas.push(Math.PI + (Math.PI * i) / 14);
  b.grid(us.length, thetas.length, (r, c) => {
    const u = us[r]!;
    const th = thetas[c]!;
    return { p: shell(u, th), n: shellNormal(u, th), edge: 0 };
  });
}

// The slot between the main buttons: half its width in model units.
const SLOT_HALF = 0.058;
const MAIN_FROM = 0.5;
const MAIN_TO = 0.985;

function mainButton(b: MeshBuilder, side: 1 | -1): void {
  const outer = side > 0 ? 0.72 : Math.PI - 0.78;
  shellPatch(b, {
    rows: 14,
    cols: 8,
    raise: 0.006,
    at(s, t) {
      const [rs, rt] = rounded(s, t, 9);
      const u = lerp(MAIN_FROM, MAIN_TO, rs);
      const inner = topTheta(u, side * SLOT_HALF);
      return [u, lerp(inner, outer, rt)];
    },
  });
}

// A rounded button on the shell centred at (u, θ) spanning ±halfU and ±halfTheta.
function roundButton(
  b: MeshBuilder,
  u: number,
  theta: number,
  halfU: number,
  halfTheta: number,
  raise: number,
  roundness = 3.2,
): void {
  shellPatch(b, {
    rows: 7,
    cols: 5,
    raise,
    seam: 0.005,
    at(s, t) {
      const [rs, rt] = rounded(s, t, roundness);
      return [u + (2 * rs - 1) * halfU, theta + (2 * rt - 1) * halfTheta];
    },
  });
}

// A small button in the slot behind the wheel, spanning [u0, u1].
function slotButton(b: MeshBuilder, u0: number, u1: number): void {
  shellPatch(b, {
    rows: 5,
    cols: 5,
    raise: 0.009,
    seam: 0.005,
    at(s, t) {
      const [rs, rt] = rounded(s, t, 3);
      const u = lerp(u0, u1, rs);
      const half = 0.036;
      return [u, lerp(topTheta(u, half), topTheta(u, -half), rt)];
    },
  });
}

// ---- The wheel -------------------------------------------------------------------------

const WHEEL_RADIUS = 0.112;
const WHEEL_WIDTH = 0.078;
const WHEEL_U = 0.785;

function wheelCentre(): Vec3 {
  const u = WHEEL_U;
  const top = shell(u, topTheta(u, 0));
  return [0, top[1] + 0.048 - WHEEL_RADIUS, top[2]];
}

// A point of the tyre: a across its width (0 right edge, 1 left edge), φ around the axle
// (0 at the top, growing toward the front).
function tyre(centre: Vec3, a: number, phi: number): Vec3 {
  const across = 2 * a - 1;
  const r = WHEEL_RADIUS * (1 - 0.11 * across ** 6);
  return [
    centre[0] + (across * WHEEL_WIDTH) / 2,
    centre[1] + r * Math.cos(phi),
    centre[2] + r * Math.sin(phi),
  ];
}

function tyreVertex(centre: Vec3, a: number, phi: number, edge: number): Vertex {
  const h = 1e-4;
  const da = sub(tyre(centre, Math.min(1, a + h), phi), tyre(centre, Math.max(0, a - h), phi));
  const dp = sub(tyre(centre, a, phi + h), tyre(centre, a, phi - h));
  let n = normalize(cross(da, dp));
  const out = sub(tyre(centre, a, phi), [
    centre[0] + ((2 * a - 1) * WHEEL_WIDTH) / 2,
    centre[1],
    centre[2],
  ]);
  if (dot(n, out) < 0) n = [-n[0], -n[1], -n[2]];
  return { p: tyre(centre, a, phi), n, edge };
}

// The band of tread between widths a0..a1 and angles φ0..φ1.
function treadBand(b: MeshBuilder, a0: number, a1: number, phi0: number, phi1: number): void {
  const rows = Math.max(4, Math.round(((phi1 - phi0) / (2 * Math.PI)) * 48));
  const ps = seamSamples(rows, Math.min(0.2, 0.004 / ((phi1 - phi0) * WHEEL_RADIUS)));
  const as = seamSamples(3, Math.min(0.2, 0.004 / ((a1 - a0) * WHEEL_WIDTH)));
  const centre = wheelCentre();
  b.grid(ps.length, as.length, (r, c) => {
    const s = ps[r]!;
    const t = as[c]!;
    const edge = s === 0 || s === 1 || t === 0 || t === 1 ? 1 : 0;
    return tyreVertex(centre, lerp(a0, a1, t), lerp(phi0, phi1, s), edge);
  });
}

const TREAD_ARC = 1.8;
const MIDDLE_ARC = 0.34;
const SHOULDER = 0.27;

// One tilt side of the wheel: its shoulder of tread and its flat face.
function wheelSide(b: MeshBuilder, side: 1 | -1): void {
  const [a0, a1] = side > 0 ? [1 - SHOULDER, 1] : [0, SHOULDER];
  treadBand(b, a0, a1, -TREAD_ARC, TREAD_ARC);
  const centre = wheelCentre();
  const x = centre[0] + (side * WHEEL_WIDTH) / 2;
  const rim = WHEEL_RADIUS * 0.89;
  const rings = [0.3, 0.95, 1];
  const steps = 18;
  b.grid(rings.length, steps + 1, (r, c) => {
    const phi = lerp(-TREAD_ARC, TREAD_ARC, c / steps);
    const radius = rim * rings[r]!;
    return {
      p: [x, centre[1] + radius * Math.cos(phi), centre[2] + radius * Math.sin(phi)],
      n: [side, 0, 0],
      edge: r >= 2 ? 1 : 0,
    };
  });
}

// ---- Underside -------------------------------------------------------------------------

// A flat rounded piece on the base: centre (x, z), half sizes, standing `raise` below y = 0.
function basePlate(
  b: MeshBuilder,
  x: number,
  z: number,
  halfX: number,
  halfZ: number,
  raise: number,
): void {
  const ss = seamSamples(4, 0.08);
  const down: Vec3 = [0, -1, 0];
  b.grid(ss.length, ss.length, (r, c) => {
    const [rs, rt] = rounded(ss[r]!, ss[c]!, 3);
    const edge = r === 0 || c === 0 || r === ss.length - 1 || c === ss.length - 1 ? 1 : 0;
    return { p: [x + (2 * rt - 1) * halfX, -raise, z + (2 * rs - 1) * halfZ], n: down, edge };
  });
}

const uOfZ = (z: number) => (z - Z_BACK) / LENGTH;

// ---- The model -------------------------------------------------------------------------

export function buildMouseMesh(): MouseMesh {
  const b = new MeshBuilder();
  b.part('shell', null, SHELL, () => buildShell(b));

  b.part('left', 'left', MAIN_BUTTON, () => mainButton(b, 1));
  b.part('right', 'right', MAIN_BUTTON, () => mainButton(b, -1));

  b.part('middle', 'middle', TREAD, () =>
    treadBand(b, SHOULDER, 1 - SHOULDER, -MIDDLE_ARC, MIDDLE_ARC),
  );
  b.part('wheel_left', 'wheel_left', WHEEL_SIDE, () => wheelSide(b, 1));
  b.part('wheel_right', 'wheel_right', WHEEL_SIDE, () => wheelSide(b, -1));
  b.part('wheel_up', 'wheel_up', TREAD, () =>
    treadBand(b, SHOULDER, 1 - SHOULDER, MIDDLE_ARC, TREAD_ARC),
  );
  b.part('wheel_down', 'wheel_down', TREAD, () =>
    treadBand(b, SHOULDER, 1 - SHOULDER, -TREAD_ARC, -MIDDLE_ARC),
  );

  b.part('middle_forward', 'middle_forward', SMALL_BUTTON, () => slotButton(b, 0.615, 0.672));
  b.part('middle_backward', 'middle_backward', SMALL_BUTTON, () => slotButton(b, 0.54, 0.597));

  b.part('forward', 'forward', SIDE_BUTTON, () => roundButton(b, 0.602, 0.53, 0.07, 0.1, 0.012, 4));
  b.part('backward', 'backward', SIDE_BUTTON, () =>
    roundButton(b, 0.452, 0.51, 0.07, 0.1, 0.012, 4),
  );
  b.part('aim', 'aim', TRIGGER, () => roundButton(b, 0.728, 0.25, 0.034, 0.1, 0.022, 2.6));
  b.part('bottom', 'bottom', UNDERSIDE_BUTTON, () => basePlate(b, 0, -0.08, 0.045, 0.035, 0.003));

  b.part('thumb_grip', null, GRIP, () =>
    shellPatch(b, {
      rows: 9,
      cols: 5,
      raise: 0.004,
      at: (s, t) => {
        const [rs, rt] = rounded(s, t, 4);
        return [lerp(0.26, 0.66, rs), lerp(-0.5, 0.24, rt)];
      },
    }),
  );
  b.part('logo', null, LIGHT, () =>
    shellPatch(b, {
      rows: 2,
      cols: 28,
      raise: 0.003,
      seam: 0.004,
      wall: false,
      at: (s, t) => {
        const r = lerp(0.03, 0.045, s);
        const a = 2 * Math.PI * t;
        const u = uOfZ(-0.3 + r * Math.sin(a));
        return [u, topTheta(u, r * Math.cos(a))];
      },
    }),
  );
  b.part('underglow', null, LIGHT, () => {
    for (const theta of [-0.62, Math.PI + 0.6]) {
      shellPatch(b, {
        rows: 16,
        cols: 2,
        raise: 0.002,
        seam: 0.002,
        wall: false,
        at: (s, t) => [lerp(0.16, 0.93, s), theta + (t - 0.5) * 0.07],
      });
    }
  });
  b.part('feet', null, FOOT, () => {
    basePlate(b, 0, 0.52, 0.16, 0.03, 0.004);
    basePlate(b, 0.02, -0.42, 0.14, 0.035, 0.004);
  });
  return b.finish();
}
