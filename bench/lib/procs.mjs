// SPDX-License-Identifier: GPL-3.0-or-later
// What the start-up and memory benchmarks share: starting a window with its start-up
// milestones traced, waiting for one, stopping it, and reading the proportional set size
// and the processor time of a process and everything it started.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

import { mb } from './figures.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts `command` with TAVRIK_TRACE_STARTUP=1. `milestones` maps each milestone seen to
// { traced: ms since the process started, as it printed, seen: ms since this spawn, as
// this process saw the line arrive }.
export function startTraced(command, args = [], env = {}) {
  const started = performance.now();
  const child = spawn(command, args, {
    env: { ...process.env, ...env, TAVRIK_TRACE_STARTUP: '1' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const run = { child, milestones: new Map(), output: '', exited: false, waiters: [] };
  let pending = '';
  child.stderr.on('data', (chunk) => {
    const now = performance.now() - started;
    run.output += chunk;
    pending += chunk;
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const line of lines) {
      const match = /^startup: (\S+) (-?[\d.]+)$/.exec(line);
      if (match) run.milestones.set(match[1], { traced: Number(match[2]), seen: now });
    }
    for (const waiter of run.waiters) waiter();
  });
  const exited = new Promise((r) => child.on('exit', () => r()));
  child.on('exit', () => {
    run.exited = true;
    for (const waiter of run.waiters) waiter();
  });
  run.waitFor = (milestone, timeoutMs = 60000) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        reject(new Error(`${command}: no "${milestone}" within ${timeoutMs} ms\n${run.output}`));
      }, timeoutMs);
      const check = () => {
        if (run.milestones.has(milestone)) {
          clearTimeout(timer);
          resolve(run.milestones.get(milestone));
        } else if (run.exited) {
          clearTimeout(timer);
          reject(new Error(`${command} exited before "${milestone}"\n${run.output}`));
        }
      };
      run.waiters.push(check);
      check();
    });
  run.stop = async () => {
    if (run.exited) return;
    child.kill('SIGTERM');
    const done = await Promise.race([exited.then(() => true), sleep(5000).then(() => false)]);
    if (!done) {
      child.kill('SIGKILL');
      await exited;
    }
  };
  return run;
}

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

// `root` and every process below it.
export function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = parentOf(entry);
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const tree = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// Proportional set size in kB, from /proc/PID/smaps_rollup (0 for a process gone).
export function pssKb(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// The PSS of `root` and everything below it: { totalKb, parts: [{ pid, name, kb }] }.
// Helpers that only start other processes (bubblewrap, the D-Bus proxy) count too.
export function treePss(root) {
  const parts = processTree(root).map((pid) => ({ pid, name: processName(pid), kb: pssKb(pid) }));
  return { totalKb: parts.reduce((sum, p) => sum + p.kb, 0), parts };
}

// Processor time (user and system, children that ended included) of a process, in seconds.
export function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14])) / 100;
}

export function describeParts(parts) {
  const byName = new Map();
  for (const p of parts) byName.set(p.name, (byName.get(p.name) ?? 0) + p.kb);
  return [...byName].map(([name, kb]) => `${name} ${mb(kb)}`).join(', ');
}

// Readings of several process trees taken together, one a second, `count` times: for each
// root in `roots`, what `readTree(root)` gives at every reading.
export async function sampleTrees(roots, count, readTree) {
  const samples = roots.map(() => []);
  for (let i = 0; i < count; i++) {
    roots.forEach((root, k) => samples[k].push(readTree(root)));
    await sleep(1000);
  }
  return samples;
}
