// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  BUTTON_KEYS,
  buildMouseMesh,
  buttonOfPickId,
  FLOATS_PER_VERTEX,
  partOfPickId,
  pickIdOfPart,
} from '../../../src/app/mouse3d/geometry';

describe('mouse model', () => {
  const mesh = buildMouseMesh();
  const vertexCount = mesh.vertices.length / FLOATS_PER_VERTEX;

  it('has one non-empty part for every assignable button', () => {
    for (const key of BUTTON_KEYS) {
      const parts = mesh.parts.filter((p) => p.button === key);
      assert.equal(parts.length, 1, key);
      assert.ok(parts[0]!.count >= 3 && parts[0]!.count % 3 === 0, key);
    }
    assert.ok(
      mesh.parts.some((p) => p.button === null && p.count > 0),
      'a body',
    );
    assert.ok(mesh.parts.length < 255, 'ids fit the pick pass');
  });

  it('covers every index exactly once with its parts, all in range', () => {
    let next = 0;
    for (const part of mesh.parts) {
      assert.equal(part.first, next, part.name);
      next += part.count;
    }
    assert.equal(next, mesh.indices.length);
    assert.equal(mesh.vertices.length % FLOATS_PER_VERTEX, 0);
    let max = 0;
    for (const i of mesh.indices) max = Math.max(max, i);
    assert.ok(max < vertexCount);
  });

  it('has finite positions, unit normals and edge weights within 0 to 1', () => {
    const low = [Infinity, Infinity, Infinity];
    const high = [-Infinity, -Infinity, -Infinity];
    for (let v = 0; v < vertexCount; v++) {
      const f = mesh.vertices.subarray(v * FLOATS_PER_VERTEX, (v + 1) * FLOATS_PER_VERTEX);
      for (let k = 0; k < 3; k++) {
        assert.ok(Number.isFinite(f[k]!), `vertex ${v}`);
        low[k] = Math.min(low[k]!, f[k]!);
        high[k] = Math.max(high[k]!, f[k]!);
      }
      const length = Math.hypot(f[3]!, f[4]!, f[5]!);
      assert.ok(Math.abs(length - 1) < 1e-4, `normal of vertex ${v}: ${length}`);
      assert.ok(f[6]! >= 0 && f[6]! <= 1, `edge of vertex ${v}`);
    }
    // About 130 mm long, 75 mm wide and 43 mm tall, standing on y = 0.
    const size = high.map((h, k) => h - low[k]!);
    assert.ok(size[2]! > 1.25 && size[2]! < 1.35, `length ${size[2]}`);
    assert.ok(size[0]! > 0.65 && size[0]! < 0.8, `width ${size[0]}`);
    assert.ok(high[1]! > 0.4 && high[1]! < 0.47, `height ${high[1]}`);
    assert.ok(low[1]! > -0.01, `base ${low[1]}`);
  });

  it('winds every triangle counter-clockwise seen from outside (back faces are culled)', () => {
    const v = mesh.vertices;
    const f = FLOATS_PER_VERTEX;
    let wrong = 0;
    for (let t = 0; t < mesh.indices.length; t += 3) {
      const [i, j, k] = [mesh.indices[t]!, mesh.indices[t + 1]!, mesh.indices[t + 2]!];
      const e1 = [0, 1, 2].map((c) => v[j * f + c]! - v[i * f + c]!);
      const e2 = [0, 1, 2].map((c) => v[k * f + c]! - v[i * f + c]!);
      const facing = [
        e1[1]! * e2[2]! - e1[2]! * e2[1]!,
        e1[2]! * e2[0]! - e1[0]! * e2[2]!,
        e1[0]! * e2[1]! - e1[1]! * e2[0]!,
      ];
      if (Math.hypot(...facing) < 1e-12) continue;
      let normals = 0;
      for (const x of [i, j, k]) {
        for (let c = 0; c < 3; c++) normals += facing[c]! * v[x * f + 3 + c]!;
      }
      if (normals < 0) wrong += 1;
    }
    assert.equal(wrong, 0);
  });

  it('maps pick ids back to parts and their buttons', () => {
    const count = mesh.parts.length;
    assert.equal(partOfPickId(0, count), null);
    assert.equal(partOfPickId(count + 1, count), null);
    assert.equal(partOfPickId(255, count), null);
    mesh.parts.forEach((part, i) => {
      assert.equal(partOfPickId(pickIdOfPart(i), count), i);
      assert.equal(buttonOfPickId(mesh, pickIdOfPart(i)), part.button);
      assert.ok(pickIdOfPart(i) >= 1 && pickIdOfPart(i) <= 255);
    });
  });
});
